/*
 * Gives each key job its life cycle: Idle until start, Running, then Finished once through end.
 * Every way out (finish, finishHalfway, cancel, abort, an expired deadline) goes through end,
 * which releases the job's claim on the session's events, drops its connections and disarms its
 * deadlines before emitting finished. subscribe routes the engine's events to virtual handlers,
 * each one deferred until the current pass ends. exchange and sendAttempt send a command and
 * re-send it once if no reply comes. CompositeOperation runs its children one at a time, hands
 * them its password and send-once setting, and passes cancel and abort to the child that is
 * running.
 */
#include "engine/ops/key_operation.h"
#include "engine/values/texts.h"

#include <QPointer>

#include <exception>

namespace ops {

KeyOperation::KeyOperation(KeyEngine& engine, QObject* parent)
    : QObject(parent), facade_(engine), session_(engine)
{
    // Registers Result so it can travel through queued signal connections.
    qRegisterMetaType<ops::Result>();
}

KeyOperation::~KeyOperation()
{
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    // A job destroyed while still running has not passed through end, so its claim is released
    // here.
    if (state_ == State::Running)
        session_.events()->release(this);
}

void KeyOperation::start()
{
    // Only the first call starts the job. Later calls, including calls after the job ended, are
    // ignored.
    if (state_ != State::Idle)
        return;
    state_ = State::Running;
    // An exception from begin ends the job BadInput, with the exception's text.
    try {
        begin();
    } catch (const std::exception& e) {
        // A conversion the engine refused (the standard error display's text).
        finish(Outcome::BadInput, QString::fromUtf8(e.what()));
    }
}

void KeyOperation::cancel()
{
    // Only the first cancel of a running job acts. The base onCancel ends the job at once, while
    // composites pass the cancel to their child.
    if (state_ != State::Running || cancelRequested_)
        return;
    cancelRequested_ = true;
    onCancel();
}

void KeyOperation::onCancel() { finish(Outcome::Cancelled); }

void KeyOperation::cancelWithin(int graceMs)
{
    cancel();
    // If the cancel did not end the job, abort follows once graceMs has passed on the Stop
    // deadline.
    if (state_ == State::Running)
        arm(Wait::Stop, graceMs, [this] { abort(); });
}

void KeyOperation::abort()
{
    if (state_ != State::Running)
        return;
    // Unlike cancel, abort acts even after a cancel was already requested.
    cancelRequested_ = true;
    onAbort();
}

void KeyOperation::finish(Outcome outcome, const QStringList& texts) { end(Result{outcome, texts}); }

void KeyOperation::finishHalfway(Outcome outcome, const QStringList& texts)
{
    end(Result{outcome, texts, true});
}

void KeyOperation::end(const Result& result)
{
    // end acts only once, so any later finish or finishHalfway is ignored.
    if (state_ != State::Running)
        return;
    state_ = State::Finished;
    awaiting_ = false;
    session_.events()->release(this);
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
    for (auto& wait : waits_) {
        if (wait)
            wait->disarm();
    }
    result_ = result;
    // told records whether this job claimed an engine fact (see subscribe).
    result_.told = told_;
    // onEnding runs before finished is emitted, so a subclass acts before listeners see the
    // result.
    onEnding(result.outcome);
    emit finished(result_);
}

void KeyOperation::finishWhenLineFree()
{
    // Finishing is put off until the line is free. A job that was destroyed or ended by then does
    // nothing.
    session_.whenLineFree([self = QPointer<KeyOperation>(this)] {
        if (self && self->isRunning())
            self->finish(Outcome::Done);
    });
}

void KeyOperation::log(const QString& text) { session_.log(text); }

void KeyOperation::subscribe()
{
    KeyEvents* events = session_.events();
    // Releasing first means a second subscribe replaces the claim instead of adding another one.
    events->release(this);  // subscribed twice: one claim
    // A job ends once, so it claims one fact: the first it ends with.
    events->claim(this, [this](const JobFact& fact) {
        // The callback returns true at most once over the job's life, and only while it runs.
        if (!isRunning() || told_ || !tells(fact))
            return false;
        told_ = true;
        return true;
    });
    // Each event is handled once the pass that found it has run all its
    // rows; a job that ended meanwhile ignores it.
    auto later = [this](auto handler) {
        // The signal's arguments are copied into the deferred call, so they outlive the signal's
        // emission.
        return [self = QPointer<KeyOperation>(this), handler](auto&&... args) {
            self->session_.afterPass([self, handler, args...] {
                if (self && self->isRunning())
                    handler(self.data(), args...);
            });
        };
    };
    // Each connection is kept so that end and the destructor can cut it.
    auto on = [&](auto signal, auto handler) { connections_ << connect(events, signal, this, later(handler)); };
    on(&KeyEvents::replyWord, [](KeyOperation* o, KeyReply r, const QString& sender) { o->onReply(r, sender); });
    on(&KeyEvents::numberFrame, [](KeyOperation* o, const QList<KeyNumber>& r, bool last) { o->onNumberFrame(r, last); });
    on(&KeyEvents::numberListEndless, [](KeyOperation* o) { o->onNumberListEndless(); });
    on(&KeyEvents::configBlock, [](KeyOperation* o, const QByteArray& b) { o->onConfigBlock(b); });
    on(&KeyEvents::configCutShort, [](KeyOperation* o) { o->onConfigFailed(true); });
    on(&KeyEvents::configUnanswered, [](KeyOperation* o) { o->onConfigFailed(false); });
    on(&KeyEvents::identified, [](KeyOperation* o) { o->onIdentified(); });
    on(&KeyEvents::modemAnswered, [](KeyOperation* o) { o->onModemAnswered(); });
    on(&KeyEvents::bootPrompt, [](KeyOperation* o) { o->onBootPrompt(); });
    on(&KeyEvents::bootloaderFound, [](KeyOperation* o, int v) { o->onBootloaderFound(v); });
    on(&KeyEvents::firmwareProgress, [](KeyOperation* o, std::uint32_t s, std::uint32_t n) { o->onFirmwareProgress(s, n); });
    on(&KeyEvents::firmwareDone, [](KeyOperation* o) { o->onFirmwareDone(); });
    on(&KeyEvents::firmwareStopped, [](KeyOperation* o, const QString& why) { o->onFirmwareStopped(why); });
    on(&KeyEvents::firmwareBlockRefused, [](KeyOperation* o, std::uint32_t block) { o->onFirmwareBlockRefused(block); });
    on(&KeyEvents::remoteConnected, [](KeyOperation* o) { o->onRemoteConnected(); });
    on(&KeyEvents::serverFailed, [](KeyOperation* o) { o->onServerFailed(); });
    on(&KeyEvents::serverStopped, [](KeyOperation* o) { o->onServerStopped(); });
    on(&KeyEvents::modemSilent, [](KeyOperation* o) { o->onModemSilent(); });
    on(&KeyEvents::modemResult, [](KeyOperation* o) { o->onModemResult(); });
    on(&KeyEvents::keyCallFailed, [](KeyOperation* o) { o->onKeyCallFailed(); });
    on(&KeyEvents::smsRefused, [](KeyOperation* o) { o->onSmsRefused(); });
    on(&KeyEvents::connectionClosed, [](KeyOperation* o) { o->onLinkLost(texts::kLinkBroken); });
    on(&KeyEvents::portLost,
       [](KeyOperation* o) { o->onLinkLost(texts::kPortDisconnected.arg(o->session().portName())); });
}

void KeyOperation::onLinkLost(const QString& why) { finish(Outcome::LinkLost, why); }

void KeyOperation::arm(Wait which, int ms, std::function<void()> onExpiry)
{
    // There is one deadline per Wait kind, created the first time it is armed. Its expiry runs
    // only while the job is running.
    auto& wait = waits_[int(which)];
    if (!wait)
        wait = std::make_unique<Scheduler::Deadline>(session_.scheduler());
    wait->arm(ms, [this, onExpiry = std::move(onExpiry)] {
        if (isRunning())
            onExpiry();
    });
}

void KeyOperation::disarm(Wait which)
{
    if (auto& wait = waits_[int(which)])
        wait->disarm();
}

// The reply wait depends on whether the link goes through a modem or a cable.
int KeyOperation::replyMs() const { return session_.link().viaModem ? kReplyModemMs : kReplyCableMs; }

QString KeyOperation::portText() const { return texts::kPortName.arg(session_.portName()); }

void KeyOperation::exchange(std::function<bool()> send)
{
    send_ = std::move(send);
    // Each exchange starts its own count, so it gets two sendings at most.
    attempts_ = 0;
    sendAttempt();
}

void KeyOperation::sendAttempt()
{
    ++attempts_;
    // A send that returns false sent nothing. With the key ready, the command was refused by the
    // engine; otherwise there is no connection.
    if (!send_()) {
        awaiting_ = false;
        if (session_.link().keyReady)
            finish(Outcome::BadInput);  // the engine has logged why
        else
            finish(Outcome::LinkLost, texts::kConnectFirst);
        return;
    }
    awaiting_ = true;
    // If a cancel is pending when the wait expires, the job ends Cancelled. Otherwise the first
    // expiry re-sends (unless send-once is set), and the second ends NoAnswer, for example
    // attempts_ 1 then a re-send then 2.
    arm(Wait::Reply, replyMs(), [this] {
        if (cancelRequested_) {
            awaiting_ = false;
            finish(Outcome::Cancelled);
            return;
        }
        if (attempts_ < 2 && !sendOnce_) {
            log(texts::kKeySilentCommandResent);
            sendAttempt();
            return;
        }
        awaiting_ = false;
        finish(Outcome::NoAnswer, texts::kKeySilent);
    });
}

// A handler calls this once a reply has arrived, so the reply deadline cannot fire afterwards.
void KeyOperation::answered()
{
    awaiting_ = false;
    disarm(Wait::Reply);
}

// ---------------------------------------------------------------------------

void CompositeOperation::run(KeyOperation* child, std::function<void(const Result&)> then, bool forwardProgress)
{
    // The child takes the password and send-once setting as they are now. A later setPassword on
    // the parent reaches only children started after it.
    child->setParent(this);
    child->setPassword(password());
    child->setSendOnce(sendsOnce());
    if (!isRunning()) {  // ended meanwhile: nothing more goes out
        child->deleteLater();
        return;
    }
    current_ = child;
    if (forwardProgress)
        connect(child, &KeyOperation::progress, this, &KeyOperation::progress);
    // A child's end clears current_ and schedules the child's deletion. then runs only while this
    // job is still running, so the result of a parent that already ended is dropped.
    connect(child, &KeyOperation::finished, this, [this, child, then = std::move(then)](const Result& r) {
        if (current_ == child)
            current_ = nullptr;
        child->deleteLater();
        if (isRunning())
            then(r);
    });
    // The child is started last, after its finished signal is connected, so even a child that
    // finishes inside start reaches then.
    child->start();
}

void CompositeOperation::onCancel()
{
    // The parent does not end here: the child's Cancelled result reaches then, which decides what
    // to report.
    if (current_ && current_->isRunning())
        current_->cancel();
}

void CompositeOperation::onAbort()
{
    // The child's end reaches this job's own handling first (which says how
    // far it got); whatever it leaves running ends here.
    if (current_ && current_->isRunning())
        current_->abort();
    // If the child's end already finished this job, end ignores this call.
    finish(Outcome::Cancelled);
}

}  // namespace ops
