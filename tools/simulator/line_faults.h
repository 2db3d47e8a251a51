#pragma once
// Faults on the line between the simulator and the configurator, applied to
// each answer (burst) as it leaves a role: an answer that never goes out, an
// answer that comes late (beyond every wait of the configurator), an answer
// that comes twice, a number-list frame that arrives damaged (a flipped bit,
// a lost byte, a cut tail, or split into two bursts further apart than the
// configurator's framing gap), and any answer damaged: a flipped bit, a cut
// tail, or split in two with 40 to 120 ms between the pieces (the
// configurator's framing gap lies in between). The configurator's own
// writes may be damaged before the far end hears them, and stray words may
// come at any time. Drawn from a seeded generator, so a run can be repeated.

#include <QByteArray>
#include <QList>
#include <QString>

#include <random>

namespace sim {

struct FaultShares {
    double corrupt = 0;   // of number-list frames
    double late = 0;      // of all answers
    double silent = 0;    // of all answers
    int lateMs = 60000;   // how late a late answer comes
    unsigned seed = 1;
    double damage = 0;    // of all answers
    double twice = 0;     // of all answers
    double mishear = 0;   // of the configurator's writes
};

class LineFaults {
public:
    enum class Kind { None, Silent, Late, FlipBit, LoseByte, CutTail, Split, Twice, SplitClose, Lost };

    // One piece of the answer to put on the line, `delayMs` after it was due;
    // a piece not `paced` goes out at its time whatever went just before it.
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
        bool paced = true;
    };
    struct Outcome {
        Kind kind = Kind::None;
        QList<Piece> pieces;  // empty: nothing goes out
    };

    explicit LineFaults(const FaultShares& shares);

    bool active() const
    {
        return shares_.corrupt > 0 || shares_.late > 0 || shares_.silent > 0 || shares_.damage > 0 || shares_.twice > 0
            || shares_.mishear > 0;
    }
    // What becomes of one answer; `listFrame` says it is a number-list frame.
    Outcome apply(const QByteArray& burst, bool listFrame);
    // What the far end hears of one write of the configurator (empty: nothing).
    struct Heard {
        Kind kind = Kind::None;
        QByteArray bytes;
    };
    Heard hear(const QByteArray& written);

    static const char* kindName(Kind kind);
    // A number-list frame as the key writes it: "+IPD,<n>:" in front, on
    // the cable as the first bytes, from the modem after a line end.
    static bool isListFrame(const QByteArray& burst)
    {
        return burst.startsWith("+IPD,") || burst.startsWith("\r\n+IPD,");
    }

private:
    bool draw(double share);
    int below(int n);

    FaultShares shares_;
    std::mt19937 rng_;
};

} // namespace sim
