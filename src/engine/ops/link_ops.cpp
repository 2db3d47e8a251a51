#include "engine/ops/link_ops.h"

#include "engine/values/plural.h"
#include "engine/values/texts.h"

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

QString portProblem(const KeySession& session)
{
    const QString port = session.portName();
    switch (session.openFailure()) {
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
    KeySession& s = session();
    subscribe();
    if (!s.link().portOpen) {
        s.pollOnce();  // opens the port, as the first tick of the window's polling
        if (!s.link().portOpen) {
            finish(Outcome::LinkLost, portProblem(s));
            return;
        }
    }
    arm(Wait::Search, searchMs_, [this] {
        if (promptSeen_)
            conclude(Found::Bootloader);  // the search ran out in the prompt's second
        else
            finish(Outcome::NoAnswer,
                   texts::kNobodyAnsweredOnPort.arg(session().portName(), secondsText(searchMs_)));
    });
    probe();  // at once, not a second after the opening
}

void ProbeOp::probe()
{
    KeySession& s = session();
    const LinkState link = s.link();
    if (link.answering) {  // found before this job began
        conclude(link.viaModem ? Found::Modem : Found::Key);
        return;
    }
    s.pollOnce();  // "AT\r" and "CONFO", as every tick of the polling
    arm(Wait::Probe, kProbeEveryMs, [this] { probe(); });
}

void ProbeOp::onBootPrompt()
{
    if (session().link().answering || promptSeen_)
        return;
    // A lone ">" can be noise on the line, or the last prompt of a key's
    // bootloader as its program starts: the key's word or a modem's "OK"
    // within a probe's period outranks it. The bootloader itself answers no
    // probe and keeps prompting.
    promptSeen_ = true;
    arm(Wait::Probe, kProbeEveryMs, [this] { conclude(Found::Bootloader); });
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
        const QString port = session().portName();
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
    KeySession& s = session();
    const LinkState state = s.link();
    if (state.keyReady) {
        finish(Outcome::Done);
        return;
    }
    if (!state.answering || !state.viaModem) {
        finish(Outcome::BadInput, texts::kNoModemOnPort.arg(s.portName()));
        return;
    }
    subscribe();
    LinkSettings link = link_;
    link.password = password();
    // A tear-down the modem never finished (it fell silent) leaves the server's
    // steps under way: Connect only says so, and no wait of this link would run.
    const bool unfinished = s.modemSteps() != KeySession::ModemSteps::Idle || state.server != LinkState::Server::None;
    s.connect(link);  // a server port that is no number throws: BadInput
    if (unfinished) {
        modemFault_ = true;
        finish(Outcome::NoAnswer, texts::kConnectionInProgress);
    } else if (s.modemSteps() == KeySession::ModemSteps::Idle) {
        finish(Outcome::BadInput);  // refused before the start (the log says why)
    }
}

void ModemLinkOp::beginAsTheButton()
{
    KeySession& s = session();
    subscribe();
    const bool idle = s.modemSteps() == KeySession::ModemSteps::Idle;
    const KeySession::ConnectReply reply = s.connect(link_);  // a server port that is no number throws: BadInput
    if (idle && s.modemSteps() != KeySession::ModemSteps::Idle)
        return;  // the bring-up runs: its end ends the job
    // Nothing started: the key asked again on the cable, or the log says why
    // not (connected already, a bring-up under way, no number to call).
    const bool nothingToStart = reply == KeySession::ConnectReply::KeyAskedAgain ||
                                reply == KeySession::ConnectReply::AlreadyConnected;
    finish(nothingToStart ? Outcome::Done : Outcome::BadInput);
}

bool ModemLinkOp::tells(const JobFact& fact) const
{
    // What ends the bring-up ends this job, with the same line.
    switch (fact.kind) {
    case JobFact::ModemSilent:
    case JobFact::ServerFailed:
    case JobFact::KeyCallFailed:
    case JobFact::LinkLost:
        return true;
    case JobFact::ServerBusy:
        return !button_;  // the button's job ends without a text: the log says it
    case JobFact::Reply:
        return (fact.reply == KeyReply::NoGprs || fact.reply == KeyReply::CannotConnect) &&
               (fact.sender.isEmpty() || fact.sender == link_.deviceNumber);
    default:
        return false;
    }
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
    KeySession& s = session();
    if (button_) {
        s.disconnect();  // "CONFC" on the cable; with nothing to end, the log says so
        if (s.modemSteps() != KeySession::ModemSteps::TearingDown) {
            finish(Outcome::Done);
            return;
        }
        // Each command of the tear-down has the engine's wait for the modem's
        // answer; a silence there ends the job (onModemSilent).
        subscribe();
        return;
    }
    const LinkState link = s.link();
    const bool serverOrSteps =
        s.modemSteps() != KeySession::ModemSteps::Idle || link.server != LinkState::Server::None || link.keyReady;
    if (!link.portOpen || !link.viaModem || !serverOrSteps) {
        finish(Outcome::Done);
        return;
    }
    subscribe();
    arm(Wait::Teardown, limitMs_, [this] {
        finish(Outcome::NoAnswer, texts::kModemSilentServerNotStopped);
    });
    if (firstAnswerMs_ > 0)
        arm(Wait::Reply, firstAnswerMs_, [this] {
            unanswered_ = true;
            log(texts::kModemSilentAtStop.arg(secondsText(firstAnswerMs_)));
            finish(Outcome::NoAnswer, texts::kModemSilentServerNotStopped);
        });
    if (s.modemSteps() != KeySession::ModemSteps::TearingDown)
        s.disconnect();  // "AT", then the tear-down one step per answer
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
    KeySession& s = session();
    const LinkState link = s.link();
    if (!link.portOpen || !link.answering) {
        finishWhenLineFree();
        return;
    }
    if (!link.viaModem) {
        s.releaseKey();
        finishWhenLineFree();
        return;
    }
    subscribe();
    if (answerOwed_ && firstAnswerMs_ != 0)
        awaitAnswer(s.goodbyeStepName(s.goodbyeSteps() - 1));  // the tear-down's last: the detach
    else
        next();
}

void GoodbyeOp::awaitAnswer(const QString& command)
{
    if (firstAnswerMs_ > 0) {
        // A stop: the modem has this long to show it still answers.
        const int ms = std::exchange(firstAnswerMs_, -1);
        arm(Wait::Reply, ms, [this, ms] {
            log(texts::kModemSilentAtStop.arg(secondsText(ms)));
            hurry();
        });
        return;
    }
    arm(Wait::Reply, kAnswerMs, [this, command] {
        log(texts::kModemDidNotAnswer.arg(command, secondsText(kAnswerMs)));
        next();
    });
}

void GoodbyeOp::hurry()
{
    while (step_ < session().goodbyeSteps())
        session().sendGoodbyeStep(step_++);
    finishWhenLineFree();
}

void GoodbyeOp::next()
{
    if (firstAnswerMs_ == 0) {
        hurry();  // the modem has just left a command unanswered
        return;
    }
    if (step_ >= session().goodbyeSteps()) {
        finishWhenLineFree();
        return;
    }
    const int step = step_++;
    session().sendGoodbyeStep(step);
    awaitAnswer(session().goodbyeStepName(step));
}

void GoodbyeOp::onModemResult()
{
    disarm(Wait::Reply);
    next();
}

}  // namespace ops
