#pragma once
// Transport: the writes to the port as a queue in time. Bytes and pauses go
// out in the order they were queued; a pause starts once the bytes before it
// have left the port (the port's write returns only then) and ends on the
// engine's clock, then the queue goes on. Nothing here sleeps: while a pause
// runs the program goes on and what is queued behind it waits.
//
// It also holds writes back on request: the end of a list read decides when
// the line is held until the key's "READOK" and when it is free again; what
// is queued meanwhile waits, its pauses included, and goes on in order when
// released. What was queued before the hold is not held.
//
// A queued write that finds the port closed is dropped with everything queued
// behind it: those bytes were meant for the line that is gone, never for a
// port opened afterwards.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;
class TComm;

class Transport : public QObject {
    Q_OBJECT
public:
    // clock: the engine's monotonic milliseconds (a fake clock in tests).
    Transport(TComm& port, std::function<qint64()> clock, QObject* parent = nullptr);
    ~Transport() override;

    // Bytes out: at once when nothing waits before them (the port's result),
    // else queued (the length is returned).
    std::int32_t write(const void* data, std::int32_t length);
    // A pause of ms between the writes queued before and after it.
    void pause(int ms);
    // Runs action once every write queued so far has left the port (at once
    // when none waits); a wait for an answer starts there. When the queue is
    // dropped (the port gone or opened anew) the action runs then.
    void whenSent(std::function<void()> action);

    // From now on every write and pause waits until release().
    void hold();
    // What the hold kept goes on, in order, behind what is queued already.
    void release();
    // What the hold kept is dropped (the hold stays until release()).
    void dropHeld();
    bool held() const { return held_; }

    // A pause runs: writes wait behind it.
    bool pausing() const { return pausing_; }
    // How long the pause under way still runs on the engine's clock (0: none).
    qint64 pauseLeftMs() const;
    // Nothing is queued, held or pausing.
    bool idle() const { return !pausing_ && queue_.isEmpty() && heldItems_.isEmpty(); }

    // The clock may have moved: a pause that is over ends and the queue goes
    // on. The pause's own timer calls it; tests call it after moving a fake
    // clock.
    void checkClock();
    // The port was closed or opened anew: what is queued or held is dropped
    // (the waiters among it are told) and a pause under way ends (the hold
    // stays until release()).
    void dropAll();

private:
    struct Item {
        QByteArray bytes;  // empty: a pause of pauseMs, or the action
        int pauseMs = 0;
        std::function<void()> action;
    };
    void pump();
    static void runWaiters(const QList<Item>& dropped);

    TComm& port_;
    std::function<qint64()> clock_;
    QTimer* pauseTimer_ = nullptr;
    QList<Item> queue_;        // free to go, in order
    QList<Item> heldItems_;    // queued during the hold
    bool held_ = false;
    bool pausing_ = false;
    bool pumping_ = false;
    qint64 pauseDue_ = 0;
};
