#pragma once
// TComm: the serial component of the engine. It opens one port by name,
// writes synchronously, reads what is waiting and announces received bytes on
// the UI thread. The byte transport itself is a backend: the real serial port,
// or an in-memory line in tests.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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

class TComm : public QObject {
    Q_OBJECT
public:
    explicit TComm(std::unique_ptr<SerialBackend> backend, QObject* parent = nullptr);
    ~TComm() override;

    bool Connected() const;                    // open state
    void SetDeviceName(const QString& name);   // takes effect at the next Open
    QString DeviceName() const { return deviceName_; }
    void Open();                               // may throw on a settings failure
    void Close();
    std::int32_t Write(const void* data, std::int32_t len);
    std::int32_t Read(void* data, std::int32_t len);
    void PurgeIn();
    void SetBaudRate(int rateIndex);           // index into the rate list
    int BaudRate() const { return rateIndex_; }
    OpenFailure LastOpenFailure() const { return backend_->lastOpenFailure(); }

    SerialBackend& backend() { return *backend_; }

    // The receive event: raised on the UI thread with the bytes waiting.
    std::function<void(std::uint32_t count)> OnRxChar;
    // The port vanished while open.
    std::function<void(const QString& reason)> OnGone;

private:
    std::unique_ptr<SerialBackend> backend_;
    QString deviceName_ = QStringLiteral("Com1");
    int rateIndex_;
};
