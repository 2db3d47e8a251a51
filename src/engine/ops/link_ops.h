#pragma once
// Finding out who answers on the port, and the modem's link to the key:
// bringing the server up until the key has joined it, and tearing it down.

#include "engine/ops/key_operation.h"
#include "engine/timeouts.h"
#include "engine/values/texts.h"

namespace ops {

// Opens the port and probes it at once with the window's probe, then again
// every second until the search time runs out: the key on the cable answers
// with its identification word, a modem with "OK", the bootloader with its
// ">" prompt (believed when nothing else answers within a second of it).
class ProbeOp : public KeyOperation {
    Q_OBJECT
public:
    enum class Found { Nothing, Key, Modem, Bootloader };

    ProbeOp(KeyEngine& engine, int searchMs, QObject* parent = nullptr);
    Found found() const { return found_; }
    // "key", "modem" or "bootloader".
    static QString word(Found found);

protected:
    void begin() override;
    void onIdentified() override { conclude(Found::Key); }
    void onModemAnswered() override { conclude(Found::Modem); }
    void onBootPrompt() override;

private:
    void probe();
    void conclude(Found found);

    int searchMs_;
    Found found_ = Found::Nothing;
    bool promptSeen_ = false;  // a ">" came, and the second after it runs
};

// The key, ready for commands: on the cable (found by the probe), or through
// a modem whose server the engine brings up until the key has joined it.
// A different answer on the port than the one asked for is NoAnswer, with
// the text naming who answered.
class ConnectOp : public CompositeOperation {
    Q_OBJECT
public:
    // link: what the modem's server is brought up with (the key's number and
    // the server port; the password is the job's).
    ConnectOp(KeyEngine& engine, int searchMs, bool throughModem, LinkSettings link = {}, QObject* parent = nullptr);
    // The job failed for the modem rather than for the key: no modem on the
    // port, the modem silent, its server refused, the call-in SMS refused.
    bool modemFault() const { return modemFault_; }

protected:
    void begin() override;

private:
    int searchMs_;
    bool throughModem_;
    LinkSettings link_;
    bool modemFault_ = false;
};

// With a modem found on the port: the engine's bring-up of the server, with
// its own waits for each answer of the modem and for the key's call; ends
// once the key has joined (and leaves the tear-down to ModemUnlinkOp).
class ModemLinkOp : public KeyOperation {
    Q_OBJECT
public:
    // The password of link is replaced by the job's.
    ModemLinkOp(KeyEngine& engine, LinkSettings link, QObject* parent = nullptr)
        : KeyOperation(engine, parent), link_(std::move(link))
    {
    }
    // As ConnectOp::modemFault.
    bool modemFault() const { return modemFault_; }
    // As the window's Connect button: the engine's Connect is asked whatever
    // the link, and says itself what it does not do (the key already
    // connected, a bring-up under way, no number to call); on the cable it
    // asks the key again ("CONFO") and the job ends at once. A bring-up it
    // starts is followed to its end under the engine's own waits.
    void asTheConnectButton() { button_ = true; }

protected:
    void begin() override;
    void onRemoteConnected() override { finish(Outcome::Done); }
    void onServerFailed() override;
    void onModemSilent() override
    {
        modemFault_ = true;
        finish(Outcome::NoAnswer, texts::kModemSilent);
    }
    void onKeyCallFailed() override { finish(Outcome::NoAnswer, texts::kCannotCallDevice); }
    void onSmsRefused() override
    {
        modemFault_ = true;
        finish(Outcome::NoAnswer, texts::kSmsRefused);
    }
    void onReply(KeyReply reply, const QString& sender) override;
    bool tells(const JobFact& fact) const override;
    void onLinkLost(const QString& why) override
    {
        modemFault_ = !session().link().portOpen;  // the port itself went away
        finish(Outcome::LinkLost, why);
    }

private:
    void beginAsTheButton();
    LinkSettings link_;
    bool modemFault_ = false;
    bool button_ = false;
};

// The server's tear-down, as the window's Disconnect makes it, given at most
// limitMs (a silent modem must not hold the program). Nothing to do on the
// cable or with no server.
class ModemUnlinkOp : public KeyOperation {
    Q_OBJECT
public:
    ModemUnlinkOp(KeyEngine& engine, int limitMs, QObject* parent = nullptr);
    // The modem's first answer is awaited at most ms (after a stop request):
    // without it the job ends at once, unanswered() (no answer later shortens
    // the limit).
    void firstAnswerWithin(int ms) { firstAnswerMs_ = ms; }
    // The modem gave no answer in the first-answer wait.
    bool unanswered() const { return unanswered_; }
    // As the window's Disconnect button: the engine's Disconnect is asked
    // whatever the link, and says itself when there is nothing to end ("CONFC"
    // to the key on the cable; a tear-down under way is started again). A
    // tear-down is followed until it ends or the modem falls silent in one of
    // its commands (the engine's wait for each answer, which logs it); the
    // job's own limit does not apply.
    void asTheDisconnectButton() { button_ = true; }
    // The modem answered a command of the tear-down.
    bool answered() const { return answered_; }

protected:
    void begin() override;
    void onCancel() override {}  // a tear-down runs to its end or its limit
    void onServerStopped() override
    {
        stopped_ = answered_ = true;
        finish(Outcome::Done);
    }
    void onModemResult() override
    {
        answered_ = true;
        disarm(Wait::Reply);
    }
    void onModemSilent() override;

public:
    // The tear-down ran to its last command, whose answer is still to come.
    bool stoppedServer() const { return stopped_; }

private:
    int limitMs_;
    int firstAnswerMs_ = 0;
    bool stopped_ = false;
    bool unanswered_ = false;
    bool answered_ = false;
    bool button_ = false;
};

// The goodbye of a program that ends: "CONFC" to the key on the cable; to a
// modem "AT+CIPCLOSE", "AT+CIPSHUT" and "AT+CGATT=0", each once the one
// before is answered (or after kAnswerMs without an answer: a real modem
// takes seconds for the last two), so that no late answer reaches the next
// program on the port. Ends once nothing is held back for the key's
// "READOK" either.
class GoodbyeOp : public KeyOperation {
    Q_OBJECT
public:
    static constexpr int kAnswerMs = kGoodbyeAnswerMs;
    // answerOwed: the modem has yet to answer a command sent before (the
    // tear-down's last); the goodbye starts after that answer.
    explicit GoodbyeOp(KeyEngine& engine, bool answerOwed = false, QObject* parent = nullptr)
        : KeyOperation(engine, parent), answerOwed_(answerOwed)
    {
    }
    // The goodbye of the window as it closes: the commands go back to back
    // and no answer is awaited (the program is ending; the port closes next).
    void waitForNothing() { firstAnswerMs_ = 0; }
    // Only the owed answer is waited for; the modem's server is already
    // down and the next key's bring-up follows (a fleet's turn ends so).
    void onlyOwedAnswer() { step_ = 3; }
    // After a stop request: the first command's answer is awaited at most ms;
    // without it the others go out at once, unanswered. 0: the modem has just
    // left a command unanswered, none is awaited.
    void firstAnswerWithin(int ms) { firstAnswerMs_ = ms; }

protected:
    void begin() override;
    void onCancel() override {}  // a goodbye runs to its end
    void onModemResult() override;
    void onLinkLost(const QString&) override { finish(Outcome::Done); }
    bool tells(const JobFact&) const override { return false; }  // the link lost is no end of its own

private:
    void next();
    void awaitAnswer(const QString& command);
    // The modem left the first-answer wait unanswered: the rest go out at once.
    void hurry();
    bool answerOwed_;
    int step_ = 0;
    int firstAnswerMs_ = -1;  // -1: each command's answer awaited kAnswerMs
};

// "10 секунд", "2,5 секунды": a wait as the texts name it.
QString secondsText(int ms);

// Why the engine's port did not open, naming it: "Порт ttyUSB0: нет такого
// порта", "...: это не последовательный порт", "Порт ttyUSB0 занят" (only
// when another program holds it).
QString portProblem(const KeySession& session);

}  // namespace ops
