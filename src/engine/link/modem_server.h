#pragma once
// ModemServer: turns a GSM modem into a GPRS TCP server, calls the key in by
// SMS, and tears the server down again. It works one step per analysis pass:
// each step waits for the modem's answer to the command sent before it, and
// the pass's last row (Modem_step_run) sends the next command of the script.
// The steps, the server's state, the modem's address and the settings of the
// bring-up under way are its own; what it writes, the pause before the SMS
// text and its log lines go through the Host the engine gives it, its two
// waits are deadlines of its own, and what it finds goes out as the engine's
// events.

#include "engine/key_engine.h"
#include "engine/link/link_state.h"
#include "engine/scheduler.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct Chunk;
class KeyEvents;

class ModemServer {
public:
    // Each step is named for what it waits for.
    enum class Step {
        Idle,             // no bring-up, no tear-down
        // the bring-up
        ModemAnswer,      // the answer to its first "AT"
        EchoOffAnswer,    // "ATE0"
        AttachAnswer,     // "AT+CGATT=1"
        ApnAuthAnswer,    // "AT+CIPCSGP=..." (APN, user, password)
        SmsToLineAnswer,  // "AT+CNMI=..."
        HeadersAnswer,    // "AT+CIPHEAD=1"
        ContextAnswer,    // "AT+CGDCONT=..." (APN)
        SmsModeAnswer,    // "AT+CMGF=1"
        ServerOk,         // "SERVER OK" after "AT+CIPSERVER=..."
        ServerUp,         // "SERVER OK" came: the modem's address is asked next, in the same pass
        OwnAddress,       // the address, the answer to "AT+CIFSR"
        SmsReady,         // the answer to the "AT" before the call-in SMS
        KeyCall,          // "+CMGS" for the call-in SMS, and the key's "CONNECT"
        // the tear-down
        TearDownAnswer,   // the answer to its first "AT" (or the report that the key's connection closed)
        CloseReady,       // the answer to its second "AT"
        CloseAnswer,      // "AT+CIPCLOSE"
        ShutAnswer,       // "AT+CIPSHUT"; "AT+CGATT=0" then ends it
    };

    // The server's two waits: for the modem's answer to a step's command (the
    // "+CMGS" for the SMS), and for the key's call-in after its SMS.
    enum class Wait { Answer, KeyCall };

    // What the server needs from the engine around it.
    class Host {
    public:
        virtual ~Host() = default;
        // A command goes out whole, in order with every other write.
        virtual void send(const QByteArray& bytes) = 0;
        // A pause between the writes before and after it.
        virtual void pause(int ms) = 0;
        virtual void log(const QString& line) = 0;
        // The key no longer takes commands: a tear-down has begun.
        virtual void keyLeft() = 0;
        // The server's state (serverState()) is no longer what it was.
        virtual void serverChanged() {}
        // The APN texts of the modem's operator in force.
        virtual QString apnAuth() const = 0;
        virtual QString apn() const = 0;
    };

    ModemServer(Host& host, KeyEvents& events, Scheduler& scheduler);

    // A wait of the server, armed or not.
    const Scheduler::Deadline& wait(Wait which) const { return which == Wait::Answer ? answerWait_ : callWait_; }

    Step step() const { return Modem_step; }
    LinkState::Server serverState() const { return Server_state; }
    bool idle() const { return Modem_step == Step::Idle; }
    bool bringingUp() const;
    bool tearingDown() const;
    // The call-in SMS went out and the key's CONNECT is awaited.
    bool awaitingCall() const;
    // The settings of the last bring-up (the key's number calls it in).
    const LinkSettings& settings() const { return link_; }
    int serverPort() const { return Server_port; }
    void setServerPort(int port) { Server_port = port; }
    // The address the modem gave, as the call-in SMS carries it.
    QByteArray modemIp() const { return QByteArray(Modem_ip); }

    // Starts the bring-up with these settings: "AT", then a step per answer.
    // A server port that is no number throws after the start; the bring-up
    // goes on with the port in force before.
    void Start(const LinkSettings& settings);
    // Starts the tear-down: "AT", then a step per answer.
    void Modem_tear_down();
    // The modem reported the key's connection gone: the tear-down's steps
    // run from the next one, without an "AT" of their own.
    void Connection_closed();
    // The port is gone: no wait of the server runs any more.
    void Port_gone();
    // The key called in: its call is no longer awaited.
    void Key_joined() { callWait_.disarm(); }
    // Takes note of a "+CMGS" for this turn's call-in SMS in chunk, and says
    // whether the modem took that SMS before the chunk's "CONNECT" (or
    // earlier): only then can the CONNECT be the key the SMS called.
    bool Sms_accepted_before_connect(const Chunk& chunk);

    // The rows of the analysis pass.
    void Check_modem_ip(const Chunk& chunk);      // row 1
    void Check_server_error(const Chunk& chunk);  // row 8
    void Check_server_up(const Chunk& chunk);     // row 10
    void Modem_step_run(const Chunk& chunk);      // row 31

    // Arms the wait for the modem's answer to the command just sent.
    void Await_modem();
    // The modem let the wait for an answer run out.
    void Modem_silent();

private:
    friend struct ModemServerTestAccess;  // tests put the server at a step
    Scheduler::Deadline& waitOf(Wait which) { return which == Wait::Answer ? answerWait_ : callWait_; }
    void send(const QByteArray& bytes) { host_.send(bytes); }
    void callKey();
    // Sets the server's state; the host hears of a change.
    void setServerState(LinkState::Server state);

    Host& host_;
    // The modem's answer to the command sent (the "+CMGS" for the call-in
    // SMS); the key's call after its SMS.
    Scheduler::Deadline answerWait_;
    Scheduler::Deadline callWait_;
    KeyEvents& events_;
    Step Modem_step = Step::Idle;
    LinkState::Server Server_state = LinkState::Server::None;
    bool Sms_confirmed = false;             // this bring-up's call-in SMS was accepted ("+CMGS")
    char Modem_ip[16] = "000.000.000.000";  // 15 characters and a zero, always
    int Server_port = factory::kServerPort;
    LinkSettings link_;

    static_assert(sizeof(Modem_ip) == 16);
};
