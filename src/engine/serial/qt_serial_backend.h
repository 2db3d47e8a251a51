/*
 * Implements the SerialBackend interface over one QSerialPort that it owns, so opening, reading,
 * writing, purging and baud changes all act on that port, and isOpen answers straight from it.
 */
#pragma once
// The serial backend for real use, over QSerialPort.

#include "engine/serial/comm.h"

#include <QSerialPort>

class QtSerialBackend : public QObject, public SerialBackend {
    Q_OBJECT
public:
    QtSerialBackend();
    ~QtSerialBackend() override;

    bool open(const QString& name, std::int32_t baud) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    std::int64_t write(const char* data, std::int64_t len) override;
    std::int64_t read(char* data, std::int64_t maxLen) override;
    void purgeInput() override;
    void setBaud(std::int32_t baud) override;
    OpenFailure lastOpenFailure() const override { return openFailure_; }

private:
    void onError(QSerialPort::SerialPortError error);
    bool reallyGone();
    QSerialPort port_;
    bool closing_ = false;
    // Starts as None; lastOpenFailure returns it as it stands, so it describes only the most
    // recent opening that set it.
    OpenFailure openFailure_ = OpenFailure::None;
};
