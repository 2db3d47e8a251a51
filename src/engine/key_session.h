#pragma once
// KeySession: the one thing a job (ops/) sees of the engine. The key's
// commands are verbs that take their values; the modem's own commands a job
// needs are verbs named for what they do, their texts stay in the engine's
// script; the link is one value (LinkState); the key's events, the waits,
// "after the pass" and "when the line is free", the port's name and the
// clock; the firmware transfer's start, stop and state. No field, timer or
// port of the engine is reachable from here.
//
// A session is a small handle: made from the facade, copied freely, holding
// nothing of its own.

#include "engine/key_engine.h"
#include "engine/scheduler.h"

#include <QByteArray>
#include <QString>

#include <functional>

class EngineCore;

class KeySession {
public:
    explicit KeySession(KeyEngine& engine);

    // ---------------------------------------------------------------- the link
    LinkState link() const;
    QString portName() const;
    // Why the port did not open, the last time it was tried.
    OpenFailure openFailure() const;
    // The modem server's steps: its bring-up, its tear-down, or neither.
    enum class ModemSteps { Idle, BringingUp, TearingDown };
    ModemSteps modemSteps() const;
    // The call-in SMS went out and the key's call is awaited.
    bool awaitingCall() const;
    // One tick of the polling, at once: opens the port when it is closed,
    // else probes it ("AT" and the key's identification request) while
    // nothing answers.
    void pollOnce();
    // Stops the polling until the engine starts it again (a transfer's end
    // marker does, a page change does).
    void pausePolling();
    // What Connect did: nothing to do (the key takes commands already); the
    // key on the cable asked again; the modem's bring-up started; refused
    // (a bring-up under way, no number to call: the log says why).
    enum class ConnectReply { AlreadyConnected, KeyAskedAgain, BringUpStarted, Refused };
    // As the window's Connect. A server port that is no number throws.
    ConnectReply connect(const LinkSettings& settings);
    // As the window's Disconnect: the key on the cable is let go, a modem's
    // server is torn down step by step on its answers; with nothing to end,
    // the log says so.
    void disconnect();

    // ---------------------------------------------------------------- the key's commands
    // Each returns whether it went out: not when no key is ready or an
    // argument is refused (the log says why). A password that is no number
    // throws.
    bool readNumbers(const QString& password);
    // A read of the list is over without its end: frames that come after it
    // were asked for by nobody.
    void endListRead();
    bool readConfig(const QString& password);
    bool writeConfig(const QByteArray& block);
    // An empty apartment sends the number alone.
    bool addNumber(const QString& password, const QString& number, const QString& apartment);
    bool deleteNumber(const QString& password, const QString& number);
    bool eraseNumbers(const QString& password);
    bool changePassword(const QString& password, const QString& newPassword);
    // deviceNumber: the key's own number (through the modem the APN goes to
    // it by SMS); deviceOperator: the operator whose APN goes, -1 for the one
    // chosen already.
    bool sendApn(const QString& password, const QString& deviceNumber, int deviceOperator = -1);
    // Lets the key on the cable go: it ends its session with the configurator.
    void releaseKey();

    // ---------------------------------------------------------------- the modem's own commands
    // Asks the modem whether it is there; its "OK" comes as a modem result.
    void askModem();
    // Asks the modem for its signal; the log shows what it says.
    void askSignal();
    // The goodbye to a modem: the key's connection closed, the GPRS context
    // shut, the modem detached, one step each.
    int goodbyeSteps() const;
    void sendGoodbyeStep(int step);
    // The step's command as the log names it ("AT+CIPCLOSE").
    QString goodbyeStepName(int step) const;

    // ---------------------------------------------------------------- the firmware transfer
    bool transferring() const;
    // An image is taken and open for a transfer.
    bool imageOpen() const;
    // Takes an image file; the text of a message box when the file is
    // refused for what it holds, else "".
    QString useImage(const QString& path);
    // As the firmware page shown (true: no probe goes out, the bootloader's
    // prompt is answered) or left.
    void showFirmwarePage(bool shown);
    // How the end of a transfer is told: the end marker is the end
    // (Claimed), or whoever started it waits for the key's answer.
    enum class TransferEnd { Claimed, KeyToConfirm };
    void program(TransferEnd end = TransferEnd::Claimed);
    // Ends a transfer under way, logged with reason.
    void stopProgramming(const QString& reason);

    // ---------------------------------------------------------------- events, waits, clock
    KeyEvents* events() const;
    void log(const QString& text) const;
    qint64 nowMs() const;
    // The time-outs: a job holds its waits as deadlines of this scheduler,
    // which go with the job.
    Scheduler& scheduler() const;
    // Runs action once the analysis pass under way has run all its rows (at
    // once when none runs): a job reacting to an event sends from here.
    void afterPass(std::function<void()> action);
    // Runs action once nothing is held back for the key's "READOK".
    void whenLineFree(std::function<void()> action);

private:
    EngineCore& core_;
};
