#include "engine/ops/link_ops.h"

#include "engine/link/modem_script.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <iterator>
#include <utility>

namespace ops {

QString secondsText(int ms)
{
    if (ms % 1000 == 0)
        return ru::count(ms / 1000, texts::kSecondOne, texts::kSecondFew, texts::kSecondMany);
    // A fraction takes the genitive singular: "2,5 секунды".
    QString number = QString::number(double(ms) / 1000.0, 'f', 3);
    while (number.endsWith(u'0'))
        number.chop(1);
    return number.replace(u'.', u',') + texts::kSecondsAfterFraction;
}

QString portProblem(EngineCore& engine)
{
    const QString& port = engine.Port_name;
    switch (engine.Comm_port->LastOpenFailure()) {
    case OpenFailure::NotFound: return texts::kNoSuchPort.arg(port);
    case OpenFailure::NotSerial: return texts::kNotSerialPort.arg(port);
    case OpenFailure::Busy: return texts::kPortBusy.arg(port);
    case OpenFailure::NoPermission: return texts::kPortAccessDenied.arg(port);
    case OpenFailure::None:
    case OpenFailure::Other: break;
    }
    return texts::kPortWontOpen.arg(port);
}

// ---------------------------------------------------------------- probe

ProbeOp::ProbeOp(KeyEngine& engine, int searchMs, QObject* parent) : KeyOperation(engine, parent), searchMs_(searchMs) {}

QString ProbeOp::word(Found found)
{
    switch (found) {
    case Found::Key: return QStringLiteral("key");
    case Found::Modem: return QStringLiteral("modem");
    case Found::Bootloader: return QStringLiteral("bootloader");
    case Found::Nothing: break;
    }
    return {};
}

void ProbeOp::begin()
{
    EngineCore& e = engine();
    subscribe();
    if (!e.Port_opened) {
        e.Timer_sysTimer();  // opens the port, as the first tick of the window's polling
        if (!e.Port_opened) {
            finish(Outcome::LinkLost, portProblem(e));
            return;
        }
    }
    arm(EngineCore::Deadline::Op_search, searchMs_, [this] {
        if (promptSeen_)
            conclude(Found::Bootloader);  // the search ran out in the prompt's second
        else
            finish(Outcome::NoAnswer,
                   texts::kNobodyAnsweredOnPort.arg(engine().Port_name, secondsText(searchMs_)));
    });
    probe();  // at once, not a second after the opening
}

void ProbeOp::probe()
{
    EngineCore& e = engine();
    if (e.Link_up) {  // found before this job began
        conclude(e.Direct_mode ? Found::Key : Found::Modem);
        return;
    }
    e.Timer_sysTimer();  // "AT\r" and "CONFO", as every tick of the polling
    arm(EngineCore::Deadline::Op_probe, kProbeEveryMs, [this] { probe(); });
}

void ProbeOp::onBootPrompt()
{
    if (engine().Link_up || promptSeen_)
        return;
    // A lone ">" can be noise on the line, or the last prompt of a key's
    // bootloader as its program starts: the key's word or a modem's "OK"
    // within a probe's period outranks it. The bootloader itself answers no
    // probe and keeps prompting.
    promptSeen_ = true;
    arm(EngineCore::Deadline::Op_probe, kProbeEveryMs, [this] { conclude(Found::Bootloader); });
}

void ProbeOp::conclude(Found found)
{
    found_ = found;
    finish(Outcome::Done);
}

// ---------------------------------------------------------------- connect

ConnectOp::ConnectOp(KeyEngine& engine, int searchMs, bool throughModem, LinkSettings link, QObject* parent)
    : CompositeOperation(engine, parent), searchMs_(searchMs), throughModem_(throughModem), link_(std::move(link))
{
}

void ConnectOp::begin()
{
    auto* probe = new ProbeOp(facade(), searchMs_);
    run(probe, [this, probe](const Result& r) {
        if (r.outcome != Outcome::Done) {
            modemFault_ = r.outcome != Outcome::Cancelled;
            finish(r.outcome, r.texts);
            return;
        }
        const QString port = engine().Port_name;
        const ProbeOp::Found found = probe->found();
        modemFault_ = throughModem_ && found != ProbeOp::Found::Modem;
        // Another device on the port is no usage error: the one wanted did
        // not answer there.
        if (found == ProbeOp::Found::Bootloader) {
            finish(Outcome::NoAnswer, texts::kBootloaderNotKeyOnPort.arg(port));
        } else if (found == ProbeOp::Found::Modem && !throughModem_) {
            finish(Outcome::NoAnswer, texts::kModemNotKeyOnPort.arg(port));
        } else if (found == ProbeOp::Found::Key && throughModem_) {
            finish(Outcome::NoAnswer, texts::kKeyNotModemOnPort.arg(port));
        } else if (found == ProbeOp::Found::Key) {
            finish(Outcome::Done);
        } else if (cancelRequested()) {
            finish(Outcome::Cancelled);
        } else {
            auto* link = new ModemLinkOp(facade(), link_);
            run(link, [this, link](const Result& r) {
                modemFault_ = link->modemFault();
                finish(r.outcome, r.texts);
            });
        }
    });
}

// ---------------------------------------------------------------- modem link

void ModemLinkOp::begin()
{
    if (button_) {
        beginAsTheButton();
        return;
    }
    EngineCore& e = engine();
    if (e.Device_ready) {
        finish(Outcome::Done);
        return;
    }
    if (!e.Link_up || e.Direct_mode) {
        finish(Outcome::BadInput, texts::kNoModemOnPort.arg(e.Port_name));
        return;
    }
    subscribe();
    LinkSettings link = link_;
    link.password = password();
    // A tear-down the modem never finished (it fell silent) leaves the server's
    // steps under way: Connect only says so, and no wait of this link would run.
    const bool unfinished = !e.Modem().idle() || e.Modem().serverState() != LinkState::Server::None;
    e.Connect(link);  // a server port that is no number throws: BadInput
    if (unfinished) {
        modemFault_ = true;
        finish(Outcome::NoAnswer, texts::kConnectionInProgress);
    } else if (e.Modem().idle()) {
        finish(Outcome::BadInput);  // refused before the start (the log says why)
    }
}

void ModemLinkOp::beginAsTheButton()
{
    EngineCore& e = engine();
    subscribe();
    const bool idle = e.Modem().idle();
    e.Connect(link_);  // a server port that is no number throws: BadInput
    if (idle && !e.Modem().idle())
        return;  // the bring-up runs: its end ends the job
    // Nothing started: the key asked again on the cable, or the log says why
    // not (connected already, a bring-up under way, no number to call).
    finish(e.Direct_mode || e.Device_ready ? Outcome::Done : Outcome::BadInput);
}

void ModemLinkOp::onServerFailed()
{
    modemFault_ = true;
    finish(Outcome::LinkLost, texts::kServerWontStart);
}

void ModemLinkOp::onReply(KeyReply reply, const QString& sender)
{
    // Another key's answer to its own call-in (a key whose SMS came late)
    // says nothing about this one.
    if (!sender.isEmpty() && sender != link_.deviceNumber)
        return;
    // The key answers the call-in SMS by SMS when it cannot join.
    if (reply == KeyReply::NoGprs)
        finish(Outcome::NoAnswer, texts::kNoGprs);
    else if (reply == KeyReply::CannotConnect)
        finish(Outcome::NoAnswer, texts::kDeviceCannotConnect);
}

// ---------------------------------------------------------------- modem unlink

ModemUnlinkOp::ModemUnlinkOp(KeyEngine& engine, int limitMs, QObject* parent)
    : KeyOperation(engine, parent), limitMs_(limitMs)
{
}

void ModemUnlinkOp::begin()
{
    EngineCore& e = engine();
    if (button_) {
        e.Disconnect();  // "CONFC" on the cable; with nothing to end, the log says so
        if (!e.Modem().tearingDown()) {
            finish(Outcome::Done);
            return;
        }
        // Each command of the tear-down has the engine's wait for the modem's
        // answer; a silence there ends the job (onModemSilent).
        subscribe();
        return;
    }
    const bool serverOrSteps = !e.Modem().idle() || e.Modem().serverState() != LinkState::Server::None || e.Device_ready;
    if (!e.Port_opened || !e.Link_up || e.Direct_mode || !serverOrSteps) {
        finish(Outcome::Done);
        return;
    }
    subscribe();
    arm(EngineCore::Deadline::Op_teardown, limitMs_, [this] {
        finish(Outcome::NoAnswer, texts::kModemSilentServerNotStopped);
    });
    if (firstAnswerMs_ > 0)
        arm(EngineCore::Deadline::Op_reply, firstAnswerMs_, [this] {
            unanswered_ = true;
            log(texts::kModemSilentAtStop.arg(secondsText(firstAnswerMs_)));
            finish(Outcome::NoAnswer, texts::kModemSilentServerNotStopped);
        });
    const bool tearingDown = e.Modem().tearingDown();
    if (!tearingDown)
        e.Disconnect();  // "AT", then the tear-down one step per answer
}

void ModemUnlinkOp::onModemSilent()
{
    // The engine has logged the silence and leaves the step for a later
    // Disconnect to ask again; the button's job ends with it.
    if (button_)
        finish(Outcome::NoAnswer, texts::kModemSilentServerNotStopped);
}

// ---------------------------------------------------------------- goodbye

void GoodbyeOp::begin()
{
    EngineCore& e = engine();
    if (!e.Port_opened || !e.Link_up) {
        finishWhenLineFree();
        return;
    }
    if (e.Direct_mode) {
        e.SendStr("CONFC\r");
        finishWhenLineFree();
        return;
    }
    subscribe();
    if (answerOwed_ && firstAnswerMs_ != 0)
        awaitAnswer(QString::fromLatin1(modem_script::kDetach).trimmed());
    else
        next();
}

void GoodbyeOp::awaitAnswer(const QString& command)
{
    if (firstAnswerMs_ > 0) {
        // A stop: the modem has this long to show it still answers.
        const int ms = std::exchange(firstAnswerMs_, -1);
        arm(EngineCore::Deadline::Op_reply, ms, [this, ms] {
            log(texts::kModemSilentAtStop.arg(secondsText(ms)));
            hurry();
        });
        return;
    }
    arm(EngineCore::Deadline::Op_reply, kAnswerMs, [this, command] {
        log(texts::kModemDidNotAnswer.arg(command, secondsText(kAnswerMs)));
        next();
    });
}

void GoodbyeOp::hurry()
{
    while (step_ < int(std::size(modem_script::kGoodbye)))
        engine().SendStr(modem_script::kGoodbye[step_++]);
    finishWhenLineFree();
}

void GoodbyeOp::next()
{
    if (firstAnswerMs_ == 0) {
        hurry();  // the modem has just left a command unanswered
        return;
    }
    if (step_ >= int(std::size(modem_script::kGoodbye))) {
        finishWhenLineFree();
        return;
    }
    const char* command = modem_script::kGoodbye[step_++];
    engine().SendStr(command);
    awaitAnswer(QString::fromLatin1(command).trimmed());
}

void GoodbyeOp::onModemResult()
{
    disarm(EngineCore::Deadline::Op_reply);
    next();
}

}  // namespace ops
