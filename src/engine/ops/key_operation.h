#pragma once
// A job on the key: a small state machine driven by the engine's events and
// deadlines, never by a nested event loop or a blocking wait. The window and
// the command-line tool start one and listen for its end.
//
// One command at a time: a job sends the next command only after the key's
// answer to the previous one, or after a wait without one, when the command
// goes once more and a second silence ends the job. Every wait has a named
// limit below.

#include "engine/key_session.h"
#include "engine/timeouts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace ops {

enum class Outcome {
    Done,
    Refused,    // the key said no: wrong password, list full, number not found
    BadInput,   // a file or an argument the job cannot use; nothing was sent for it
    NoAnswer,   // nothing answered in time
    LinkLost,   // the port vanished, or the modem's link closed
    Cancelled,  // stopped on request, after the command under way
    Differs,    // a verification found differences
    NotSaved,   // a file could not be written; an old one stays as it was
    Declined,   // the key was read, and the numbers it would delete were not
                // allowed to go: nothing changed
};

struct Result {
    Outcome outcome = Outcome::Done;
    QStringList texts;  // what to show at the end, in order (Russian)
    // The job stopped half-way and its last text says how far it got
    // ("Восстановление остановлено: номера стерты, ...").
    bool halfway = false;
    // A stopped job whose work went out whole: running it again would do
    // nothing more, so no stop line and no "run it again" follow its texts.
    bool workOut = false;
    // The texts say what the engine left out of its log for this job (a
    // refusal, the link lost, a silence that ended it; see JobFact):
    // whoever ran the job must show them, or nobody will.
    bool told = false;
};


class KeyOperation : public QObject {
    Q_OBJECT
public:
    explicit KeyOperation(KeyEngine& engine, QObject* parent = nullptr);
    ~KeyOperation() override;

    // Starts the job; connect to its signals first. A job runs once.
    void start();
    // Stops the job after the command under way; it then ends as Cancelled.
    void cancel();
    // Ends the job at once as Cancelled, without waiting for the answer to
    // the command under way (the program is about to end).
    void abort();
    // cancel(), and abort() when the job has not ended graceMs later: a key
    // or modem that leaves the command under way unanswered holds nobody.
    void cancelWithin(int graceMs);

    // The key's password that the job's commands carry; the jobs it runs
    // take it over. Until set, the key's factory password.
    void setPassword(const QString& password) { password_ = password; }
    const QString& password() const { return password_; }
    // A command the key leaves unanswered is not sent again: the job ends
    // NoAnswer after the first silence (a button pressed once sends once).
    void setSendOnce(bool once) { sendOnce_ = once; }
    bool sendsOnce() const { return sendOnce_; }

    // How many times the command of exchange() went out.
    int attempts() const { return attempts_; }
    bool isRunning() const { return state_ == State::Running; }
    bool isFinished() const { return state_ == State::Finished; }
    const Result& result() const { return result_; }

signals:
    void progress(int done, int total, const QString& text);
    void finished(const ops::Result& result);

protected:
    // What the job sees of the engine: its commands, the link, its events and waits.
    KeySession& session() const { return session_; }
    // The engine as the front-end holds it: the jobs this one runs are made with it.
    KeyEngine& facade() const { return facade_; }
    bool cancelRequested() const { return cancelRequested_; }

    virtual void begin() = 0;
    // cancel() while running. By default the job ends at once; a job waiting
    // for the answer to a command lets it come first.
    virtual void onCancel();
    // abort() while running. By default the job ends at once.
    virtual void onAbort() { finish(Outcome::Cancelled); }
    // The job is ending with this outcome; called before finished() goes out
    // (whoever listens may start the next job at once).
    virtual void onEnding(Outcome) {}

    // Ends the job (once; later calls are ignored) and disarms its waits.
    void finish(Outcome outcome, const QStringList& texts = {});
    void finish(Outcome outcome, const QString& text) { finish(outcome, QStringList{text}); }
    void finish(const Result& result) { end(result); }
    // Ends the job Done once nothing is held back for the key's "READOK"
    // (at once when nothing is): what follows starts on a quiet line.
    void finishWhenLineFree();
    // Ends the job stopped half-way: the last of texts says how far it got.
    void finishHalfway(Outcome outcome, const QStringList& texts);
    // A line in the log, as the window's log shows it.
    void log(const QString& text);

    // --- the key's events, each after the analysis pass that found it. subscribe() turns them on.
    void subscribe();
    // sender: who sent the SMS that carried the word, "" when no SMS did.
    virtual void onReply(KeyReply /*reply*/, const QString& /*sender*/) {}
    virtual void onNumberFrame(const QList<KeyNumber>& /*records*/, bool /*last*/) {}
    virtual void onNumberListEndless() {}
    virtual void onConfigBlock(const QByteArray& /*block*/) {}
    virtual void onConfigFailed(bool /*cutShort*/) {}
    virtual void onIdentified() {}
    virtual void onModemAnswered() {}
    virtual void onBootPrompt() {}
    virtual void onBootloaderFound(int /*version*/) {}
    virtual void onFirmwareProgress(std::uint32_t /*accepted*/, std::uint32_t /*size*/) {}
    virtual void onFirmwareDone() {}
    virtual void onFirmwareStopped(const QString& /*reason*/) {}
    virtual void onFirmwareBlockRefused(std::uint32_t /*block*/) {}
    virtual void onRemoteConnected() {}
    virtual void onServerFailed() {}
    virtual void onServerStopped() {}
    virtual void onModemSilent() {}
    virtual void onModemResult() {}
    virtual void onKeyCallFailed() {}
    virtual void onSmsRefused() {}
    // The link is gone: the port vanished, or the modem reported the key's
    // connection closed. By default the job ends LinkLost.
    virtual void onLinkLost(const QString& why);
    // Whether the job, running, reports this fact in its result (see
    // KeyEvents::claim): then the engine does not log it, and whoever ran the
    // job shows it. A job claims only what it surely ends with: by default
    // the link lost, which onLinkLost ends the job with.
    virtual bool tells(const JobFact& fact) const { return fact.kind == JobFact::LinkLost; }

    // --- waits, deadlines of the engine's scheduler (so a test's fake clock
    // drives them) held by the job: they go with it, and none outlives its
    // end. One answer, the search for who answers, the next probe, the end
    // of a modem tear-down, the grace of a job asked to stop, a pause
    // between two tries. A wait that runs out while the job runs is
    // disarmed and its action runs; arming an armed one starts it afresh.
    enum class Wait { Reply, Search, Probe, Teardown, Stop, Pause, Count };
    void arm(Wait which, int ms, std::function<void()> onExpiry);
    void disarm(Wait which);

    // --- one command and its answer
    // Sends a command (send says whether it went out) and waits for its
    // answer. After replyMs() without one it goes once more; after a second
    // silence the job ends NoAnswer. A command that does not go out ends the
    // job: LinkLost when no key is ready, else BadInput (the log says why).
    void exchange(std::function<bool()> send);
    // The answer came: the wait ends.
    void answered();
    bool awaitingAnswer() const { return awaiting_; }
    int replyMs() const;
    // "Порт COM1": the port in the texts of the jobs.
    QString portText() const;

private:
    void sendAttempt();
    void end(const Result& result);

    enum class State { Idle, Running, Finished };
    KeyEngine& facade_;
    mutable KeySession session_;
    QString password_ = factory::kPasswordText;
    bool sendOnce_ = false;
    bool told_ = false;  // it claimed a fact, which its result says
    State state_ = State::Idle;
    bool cancelRequested_ = false;
    Result result_;
    QList<QMetaObject::Connection> connections_;
    // Made when first armed.
    std::unique_ptr<Scheduler::Deadline> waits_[int(Wait::Count)];
    std::function<bool()> send_;
    bool awaiting_ = false;
    int attempts_ = 0;
};

// A job made of other jobs, run one after another.
class CompositeOperation : public KeyOperation {
    Q_OBJECT
public:
    using KeyOperation::KeyOperation;

protected:
    // Runs child (taking ownership) and calls then with its result once it
    // ends. The child's progress is passed on when forwardProgress is set.
    void run(KeyOperation* child, std::function<void(const Result&)> then, bool forwardProgress = false);
    KeyOperation* current() const { return current_; }
    // Cancel goes to the job under way, which stops after its command. With
    // none under way (between two), the job itself checks cancelRequested()
    // before it starts the next one.
    void onCancel() override;
    // Abort goes to the job under way; the job itself then ends too.
    void onAbort() override;

private:
    QPointer<KeyOperation> current_;
};

}  // namespace ops

Q_DECLARE_METATYPE(ops::Result)
