#pragma once
// A GSM modem on the cable, with the key somewhere in the field behind it.
//
// The modem answers AT commands the way a common GSM modem with TCP/IP commands does: echo on
// until "ATE0", result codes "\r\nOK\r\n" and "\r\nERROR\r\n", the GPRS
// attach, the TCP server ("OK", then "SERVER OK" as a second answer), its
// address for "AT+CIFSR" as "\r\n<address>\r\n", the send commands with the
// prompt "> " (counted with "AT+CIPSEND=<n>", or ended by Ctrl-Z with
// "AT+CIPSEND"), then "SEND OK", and SMS in text mode ("AT+CMGS", prompt,
// text, Ctrl-Z, "+CMGS: <ref>" and "OK").
//
// The key receives the modem's SMS. "ONLINE <password> <address>:<port>"
// with its password makes it connect to that server after a while; the
// modem then reports "CONNECT". What the key sends over the connection
// comes out as "\r\n+IPD,<length>:" and the bytes; SMS from the key come
// out as "+CMT" lines. "CLOSED" reports a connection that dropped.

#include "device_core.h"
#include "role.h"

#include <QDateTime>

#include <functional>
#include <random>

namespace sim {

class ModemRole : public Role {
public:
    explicit ModemRole(const Options& options, std::function<QDateTime()> clock = {});

    void receive(QByteArrayView bytes) override;
    bool operatorCommand(const QString& word) override;

    DeviceCore& device() { return device_; }
    QByteArray stateText() const override { return device_.stateText(); }
    bool connected() const { return connected_; }
    bool serverRunning() const { return serverRunning_; }

    static constexpr int kMaxLine = 556;

private:
    enum class Mode { Command, CountedData, TerminatedData, SmsText };

    void feed(char c);
    void commandLine(const QByteArray& line);
    // The answers to one command; the first one carries the echo.
    QList<QByteArray> execute(const QByteArray& command);
    void dataComplete();
    void smsComplete();
    void callIn(const QByteArray& text);
    void keyAnswers(const DeviceCore::Answers& answers);
    void smsFromKey(const QByteArray& text);
    void dropConnection();
    void closeConnection();
    void collectNotes();

    Options options_;
    std::function<QDateTime()> clock_;
    DeviceCore device_;

    Mode mode_ = Mode::Command;
    QByteArray line_;
    QByteArray data_;
    int dataLeft_ = 0;
    QByteArray smsTo_;
    QByteArray keyNumber_ = QByteArrayLiteral("+70000000000");  // sender of the key's SMS

    bool echo_ = true;
    bool attached_ = false;
    bool contextUp_ = false;
    bool header_ = false;
    bool textMode_ = false;
    bool serverRunning_ = false;
    int serverPort_ = 0;
    bool connected_ = false;
    int dropTimer_ = 0;
    std::mt19937 dropRng_;         // draws the --drop-random times
    int smsReference_ = 0;
    QStringList errorAt_;
    bool busy_ = false;            // a slow command is under way
    QByteArray waiting_;           // what came meanwhile
};

} // namespace sim
