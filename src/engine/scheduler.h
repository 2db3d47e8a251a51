#pragma once
// Scheduler: the time-outs of every wait for the key, the modem and the
// bootloader. Whoever waits holds a Scheduler::Deadline of its own: arming
// it sets when its action runs, and it goes with its holder: a deadline
// destroyed is disarmed, so no action outlives the one who armed it. One
// timer looks at the armed deadlines and runs only while one is armed, so an
// idle program does not wake up for them.

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

class Scheduler : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    // Runs an expired deadline's action (the engine runs it under its
    // handler guard, so a failing action ends there and the program goes on).
    using Runner = std::function<void(const std::function<void()>&)>;

    Scheduler(Clock clock, Runner run, int tickMs, QObject* parent = nullptr);
    ~Scheduler() override;

    qint64 now() const { return clock_(); }
    // The timer that looks at the deadlines (its object name is
    // "Timer_deadline"); it is active only while a deadline is armed.
    QTimer* timer() const { return timer_; }
    // Runs first on each look, before any deadline (the transport ends a
    // pause between writes that is over on the clock).
    void setOnLook(std::function<void()> onLook) { onLook_ = std::move(onLook); }

    // One look: every deadline that was armed before it and is due runs its
    // action, the earliest first (two due at the same moment in the order
    // their holders were made). Its holder is disarmed before the action
    // runs, so the action may arm it again; a deadline armed during the look
    // waits for the next one. Tests call it after moving their clock.
    void look();

    class Deadline {
    public:
        explicit Deadline(Scheduler& scheduler);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

        // Runs onExpiry once ms have passed, unless disarmed first. Arming an
        // armed deadline starts it afresh with the new action.
        void arm(int ms, std::function<void()> onExpiry);
        void disarm();
        bool armed() const { return armed_; }
        // When an armed deadline is due, on the scheduler's clock.
        qint64 due() const { return due_; }

    private:
        friend class Scheduler;
        Scheduler* scheduler_;  // null once the scheduler is gone
        std::uint64_t armedAt_ = 0;  // its arming, counted by the scheduler
        bool armed_ = false;
        qint64 due_ = 0;
        std::function<void()> onExpiry_;
    };

private:
    void armed();
    bool anyArmed() const;

    Clock clock_;
    Runner run_;
    std::function<void()> onLook_;
    QTimer* timer_;
    std::vector<Deadline*> deadlines_;  // in the order they were made: the order of two due at once
    std::uint64_t arming_ = 0;  // counts arms; a look fires only those armed before it began
};
