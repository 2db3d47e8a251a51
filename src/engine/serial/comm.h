#pragma once
// TComm: the serial component of the engine. It opens one port by name,
// writes synchronously, reads what is waiting and announces received bytes on
// the UI thread. The byte transport itself is a backend: the real serial port,
// or an in-memory line in tests.

#include "engine/serial/serial_backend.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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
