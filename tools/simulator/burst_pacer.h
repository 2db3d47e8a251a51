#pragma once
// Puts a role's answers on the line so that the configurator sees each as
// a chunk of its own. The configurator reads a chunk once the line has been
// quiet for 60 to 80 ms and throws away whatever arrives while it is busy
// with a chunk. So an answer goes out in one write, only after the
// configurator's own bytes have been quiet for a short reply delay (it has
// finished its pass by then), and never sooner than a gap after the
// previous answer.

#include <QByteArray>
#include <QList>

#include <optional>

namespace sim {

class BurstPacer {
public:
    BurstPacer(int replyDelayMs, int gapMs)
        : replyDelayMs_(replyDelayMs)
        , gapMs_(gapMs)
    {
    }

    void inputAt(qint64 ms) { lastInput_ = ms; }
    void queue(const QByteArray& burst) { queue_ << burst; }
    bool idle() const { return queue_.isEmpty(); }

    // The next answer when it may go out at `ms` (the caller writes it and
    // the gap starts), otherwise nothing.
    std::optional<QByteArray> take(qint64 ms);
    // When the next answer may go out, or -1 when none is waiting.
    qint64 nextAt() const;

private:
    int replyDelayMs_;
    int gapMs_;
    qint64 lastInput_ = -1'000'000;
    qint64 lastOutput_ = -1'000'000;
    QList<QByteArray> queue_;
};

} // namespace sim
