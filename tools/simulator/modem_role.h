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
//
// With a fleet (Options::fleet) several keys stand behind the modem, each
// with its own SIM number, and the SMS reaches only the key it is addressed
// to. One key is connected at a time; a key that calls while another one is
// connected cannot get through and says so by SMS.

#include "device_core.h"
#include "role.h"

#include <QDateTime>

#include <functional>
#include <random>
#include <vector>

namespace sim {

class ModemRole : public Role {
public:
    explicit ModemRole(const Options& options, std::function<QDateTime()> clock = {});

    void receive(QByteArrayView bytes) override;
    bool operatorCommand(const QString& word) override;
    // Once silent (Options::silentFrom), what falls due still happens inside
    // (a key's call), but nothing reaches the line.
    void advanceTo(qint64 ms) override;

    // The key last sent an SMS (the only one without a fleet).
    DeviceCore& device() { return keys_[std::size_t(current_)].core; }
    // The fleet's key with this SIM number, or null.
    DeviceCore* key(const QByteArray& sim);
    // Without a fleet the key's state; with one, each key's after "key <SIM>".
    QByteArray stateText() const override;
    bool connected() const { return connected_; }
    // The SIM number of the fleet's key that is connected; empty for none.
    QByteArray connectedSim() const;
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
    // The network took the SMS: "+CMGS" (or its refusal), and the key gets it.
    void smsSent(const QByteArray& to, const QByteArray& text);
    struct Key {
        FleetKey setup;          // no SIM number: the one key without a fleet
        DeviceCore core;
        QByteArray number;       // sender of its SMS
    };
    // The key an SMS to this number reaches; -1 for none.
    int keyFor(const QByteArray& number) const;
    QString who(int key) const;
    void callIn(int key, const QByteArray& text);
    void keyAnswers(int key, const DeviceCore::Answers& answers);
    void smsFromKey(int key, const QByteArray& text);
    void dropConnection();
    void closeConnection();
    void collectNotes();
    // The modem echoes what it reads: after "ATE1" (its start), or once the
    // key has joined when it is one that echoes then (Options::echoAfterJoin).
    bool echoing() const { return echo_ || (options_.echoAfterJoin && connected_); }

    Options options_;
    std::function<QDateTime()> clock_;
    std::vector<Key> keys_;
    int current_ = 0;              // the key last sent an SMS
    int connectedKey_ = -1;        // the key on the connection
    int dataKey_ = -1;             // the key the data under way goes to

    Mode mode_ = Mode::Command;
    QByteArray line_;
    QByteArray data_;
    int dataLeft_ = 0;
    QByteArray smsTo_;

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
    bool silent_ = false;          // hung: answers and reports nothing (Options::silentFrom)
    int silentSeen_ = 0;           // commands starting with Options::silentFrom so far
    bool busy_ = false;            // a slow command is under way
    QByteArray waiting_;           // what came meanwhile
};

} // namespace sim
