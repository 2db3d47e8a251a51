#pragma once
// The byte transport under the engine's serial component: the real serial
// port, or an in-memory line in tests. A front-end hands one to the engine
// (or lets it take the real port).

#include <QString>

#include <cstdint>
#include <functional>

// Why the last opening failed, as far as the system says: no such port, a
// path that is no serial port (a regular file, a folder, /dev/null), a port
// another program holds, a missing right to the device.
enum class OpenFailure { None, NotFound, NotSerial, Busy, NoPermission, Other };

class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Opens the named port for exclusive use at the given baud rate, 8N1.
    // Returns false (and stays closed) when the port cannot be opened; throws
    // std::runtime_error when an opened port refuses its settings.
    virtual bool open(const QString& name, std::int32_t baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes every byte before returning; the count written, or -1 when closed.
    virtual std::int64_t write(const char* data, std::int64_t len) = 0;
    // Copies at most maxLen waiting bytes; -1 when closed.
    virtual std::int64_t read(char* data, std::int64_t maxLen) = 0;
    virtual void purgeInput() = 0;
    virtual void setBaud(std::int32_t baud) = 0;
    virtual OpenFailure lastOpenFailure() const { return OpenFailure::None; }

    // Set by TComm: called on the UI thread with the count of bytes waiting.
    std::function<void(std::uint32_t waiting)> rxChar;
    // Set by TComm: called on the UI thread when an open port disappears
    // (unplugged adapter, closed pseudo-terminal). The port is closed by then.
    std::function<void(const QString& reason)> gone;
};

