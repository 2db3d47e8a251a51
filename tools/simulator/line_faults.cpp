/*
 * Decides, with one seeded generator, what happens to each answer and each configurator write on
 * the line. apply checks faults in a fixed order: silent, late, damage, twice, then list-frame
 * corruption. It returns the first one drawn, so each later share applies only to answers the
 * earlier ones spared. hear does the same for the configurator's writes, and kindName gives the
 * text for logs.
 */
#include "line_faults.h"

namespace sim {

LineFaults::LineFaults(const FaultShares& shares)
    : shares_(shares)
    , rng_(shares.seed)
{
}

bool LineFaults::draw(double share)
{
    // A share of zero or below never draws, so it also consumes no random number.
    if (share <= 0)
        return false;
    // A share of 1 or more always hits, because the drawn value lies in [0, 1).
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < share;
}

// Returns 0 for an n of 0 or 1 instead of building an empty range.
int LineFaults::below(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

LineFaults::Outcome LineFaults::apply(const QByteArray& burst, bool listFrame)
{
    if (draw(shares_.silent))
        return {Kind::Silent, {}};
    if (draw(shares_.late))
        return {Kind::Late, {{burst, shares_.lateMs}}};
    // Damage needs at least two bytes, so that a cut or a split leaves something on each side.
    if (burst.size() >= 2 && draw(shares_.damage)) {
        const int size = int(burst.size());
        QByteArray bytes = burst;
        switch (below(3)) {
        case 0: {
            const int at = below(size);
            // For example, with at = 3 and bit 5, the byte at index 3 is XORed with 0x20.
            bytes[at] = char(bytes[at] ^ char(1 << below(8)));
            return {Kind::FlipBit, {{bytes, 0}}};
        }
        case 1:
            // Keeps between 1 and size-1 bytes: at least one byte is cut, but never all of them.
            bytes.truncate(1 + below(size - 1));
            return {Kind::CutTail, {{bytes, 0}}};
        default: {
            const int at = 1 + below(size - 1);
            // below(81) yields 0 to 80, so the second piece goes out 40 to 120 ms later, and
            // unpaced.
            return {Kind::SplitClose, {{bytes.left(at), 0}, {bytes.mid(at), 40 + below(81), false}}};
        }
        }
    }
    if (draw(shares_.twice))
        return {Kind::Twice, {{burst, 0}, {burst, 0}}};
    // Only number-list frames of two or more bytes that the corrupt share picks go on to the
    // corruption below. Every other answer goes out unchanged.
    if (!listFrame || burst.size() < 2 || !draw(shares_.corrupt))
        return {Kind::None, {{burst, 0}}};

    const int size = int(burst.size());
    QByteArray bytes = burst;
    switch (below(4)) {
    case 0: {
        const int at = below(size);
        bytes[at] = char(bytes[at] ^ char(1 << below(8)));
        return {Kind::FlipBit, {{bytes, 0}}};
    }
    case 1:
        bytes.remove(below(size), 1);
        return {Kind::LoseByte, {{bytes, 0}}};
    case 2:
        bytes.truncate(1 + below(size - 1));
        return {Kind::CutTail, {{bytes, 0}}};
    default: {
        const int at = 1 + below(size - 1);
        return {Kind::Split, {{bytes.left(at), 0}, {bytes.mid(at), 0}}};
    }
    }
}

LineFaults::Heard LineFaults::hear(const QByteArray& written)
{
    if (written.isEmpty() || !draw(shares_.mishear))
        return {Kind::None, written};
    const int size = int(written.size());
    QByteArray bytes = written;
    switch (below(3)) {
    case 0: {
        const int at = below(size);
        bytes[at] = char(bytes[at] ^ char(1 << below(8)));
        return {Kind::FlipBit, bytes};
    }
    case 1:
        // Here below(size) may give 0, so the whole write can be cut to nothing.
        bytes.truncate(below(size));
        return {Kind::CutTail, bytes};
    default:
        return {Kind::Lost, {}};
    }
}

const char* LineFaults::kindName(Kind kind)
{
    switch (kind) {
    case Kind::None:
        return "none";
    case Kind::Silent:
        return "silent";
    case Kind::Late:
        return "late";
    case Kind::FlipBit:
        return "flipped bit";
    case Kind::LoseByte:
        return "lost byte";
    case Kind::CutTail:
        return "cut tail";
    case Kind::Split:
        return "split";
    case Kind::Twice:
        return "sent twice";
    case Kind::SplitClose:
        return "split, pieces 40 to 120 ms apart";
    case Kind::Lost:
        return "lost";
    }
    return "?";
}

} // namespace sim
