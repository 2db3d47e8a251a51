/*
 * Turns a byte string into one job against a simulated key or bootloader on a simulated line with
 * scripted faults, then checks what the job promised against what the far end holds afterwards.
 * decode reads flags, a job, a fill count, eight job bytes and up to kMaxFaults four-byte faults.
 * describe renders that input as text, and run hands it to runFirmware or runKeyJob. Each runner
 * builds the job's material from the job bytes and installs a FaultScript on the line's hooks
 * while the job runs. It steps fake time with runToEnd under the job's bound and keeps the first
 * broken invariant in a Check. The script counts answers, list frames, writes, reads and
 * confirmations from its creation, so a fault's index picks one event in that order.
 */
#include "jobs_harness.h"

#include "support/ops_world.h"
#include "support/sim_line.h"

#include "engine/files/backup_file.h"
#include "engine/ops/command_op.h"
#include "engine/ops/firmware_op.h"
#include "engine/ops/key_compare.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"

#include "bootloader_role.h"
#include "config_block.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>

namespace jobfuzz {

namespace {

// ---------------------------------------------------------------- the input

enum class Job { ListRead, Sync, Backup, Restore, ConfigRead, ConfigWrite, Password, Add, Delete, Erase, Firmware, Count };

// Names a job for the first line of describe; Job::Count and any value outside the enumeration
// fall through to "?".
const char* jobName(Job job)
{
    switch (job) {
    case Job::ListRead: return "numbers read";
    case Job::Sync: return "numbers sync";
    case Job::Backup: return "backup";
    case Job::Restore: return "restore";
    case Job::ConfigRead: return "config read";
    case Job::ConfigWrite: return "config write";
    case Job::Password: return "password";
    case Job::Add: return "numbers add";
    case Job::Delete: return "numbers delete";
    case Job::Erase: return "numbers erase";
    case Job::Firmware: return "firmware write";
    case Job::Count: break;
    }
    return "?";
}

// What a fault does; `index` counts from the job's start.
enum class FaultKind {
    DropAnswer,     // answer #index never arrives
    CutAnswer,      // answer #index loses its tail: a bytes of it stay
    FlipAnswer,     // answer #index has bit b of byte a flipped
    SplitAnswer,    // answer #index arrives in two pieces, 40 to 120 ms apart
    DoubleAnswer,   // answer #index arrives twice
    DelayAnswer,    // answer #index arrives past every wait (16 s and more later)
    InjectWord,     // a word arrives b*8 ms after our write #index
    DropWrite,      // our write #index never reaches the far end
    FlipWrite,      // our write #index reaches it with bit b of byte a flipped
    CutWrite,       // our write #index reaches it with a bytes only
    LieNoDo,        // the key confirms change #index without making it
    EchoAfterJoin,  // the modem echoes our writes from write #index on (modem only)
    SplitIpd,       // from list frame #index on the modem splits each frame into two "+IPD" segments
    AtForEver,      // from answer #index on the bootloader answers "@" to every packet
    StrayReadok,    // a "READOK" right after our read #index (and every later one when b is odd)
    Count
};

// Names a fault kind for faultText; as with jobName, Count and out-of-range values give "?".
const char* faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::DropAnswer: return "drop answer";
    case FaultKind::CutAnswer: return "cut answer";
    case FaultKind::FlipAnswer: return "flip a bit of answer";
    case FaultKind::SplitAnswer: return "split answer";
    case FaultKind::DoubleAnswer: return "double answer";
    case FaultKind::DelayAnswer: return "delay answer";
    case FaultKind::InjectWord: return "inject a word after write";
    case FaultKind::DropWrite: return "drop write";
    case FaultKind::FlipWrite: return "flip a bit of write";
    case FaultKind::CutWrite: return "cut write";
    case FaultKind::LieNoDo: return "confirm without doing change";
    case FaultKind::EchoAfterJoin: return "modem echo from write";
    case FaultKind::SplitIpd: return "split \"+IPD\" from list frame";
    case FaultKind::AtForEver: return "\"@\" for ever from answer";
    case FaultKind::StrayReadok: return "stray \"READOK\" after read";
    case FaultKind::Count: break;
    }
    return "?";
}

// The words a far end may put on the line at any time.
const QByteArray kWords[] = {
    QByteArrayLiteral("READOK\r\n"),
    QByteArrayLiteral("\r\n+IPD,8:READOK\r\n"),
    QByteArrayLiteral("\r\nOK\r\n"),
    QByteArrayLiteral("\r\nERROR\r\n"),
    QByteArrayLiteral("CONFW\r\n"),
    QByteArrayLiteral("\r\n+IPD,7:CONFW\r\n"),
    QByteArrayLiteral("\r\nCLOSED\r\n"),
    QByteArrayLiteral("\r\n+IPD,"),
    QByteArrayLiteral("+IPD,14:"),
    QByteArrayLiteral("\r\n+IPD,254:N"),
    QByteArrayLiteral(">"),
    QByteArrayLiteral("> "),
    QByteArrayLiteral("!"),
    QByteArrayLiteral("@"),
};
// The number of entries in kWords, which is 14 here. An InjectWord fault picks word a %
// kWordCount, so a = 15 picks entry 1, the "+IPD,8:READOK" frame.
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

// One scripted fault. index picks the event it hits, and a and b are raw input bytes that each
// kind reads its own way, as a byte offset, a length, a word choice, a bit or a delay step.
struct Fault {
    FaultKind kind = FaultKind::DropAnswer;
    int index = 0;
    int a = 0;
    int b = 0;
};

// The decoded input. The flags give the modem, demo and old-file bits, fill is 0 to 43, and p
// holds eight bytes that each job reads its own way. faults never exceeds kMaxFaults.
struct Input {
    bool modem = false;
    bool demo = false;
    bool oldFile = false;
    Job job = Job::ListRead;
    int fill = 0;
    std::uint8_t p[8] = {};
    QList<Fault> faults;
};

// Reads bytes in a fixed order, and past the end every read gives 0, so a short or empty input
// still decodes. An empty one gives cable, no demo, ListRead, fill 0, zero job bytes and no
// faults. The header takes 11 bytes; with 13 bytes, bytes 11 and 12 become one fault's kind and
// index, with a = b = 0.
Input decode(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    Input in;
    const int flags = next();
    in.modem = flags & 1;
    in.demo = flags & 2;
    in.oldFile = flags & 4;
    // The byte is taken modulo the 11 real jobs, so Count never comes out of decode; 13 gives 13 %
    // 11 = 2, Backup.
    in.job = Job(next() % int(Job::Count));
    in.fill = next() % 44;
    for (std::uint8_t& b : in.p)
        b = std::uint8_t(next());
    // A fault is started while any byte is left, so a trailing fragment still makes one, padded
    // with zeros. Bytes after kMaxFaults faults are ignored.
    while (at < size && in.faults.size() < kMaxFaults) {
        Fault f;
        f.kind = FaultKind(next() % int(FaultKind::Count));
        f.index = next();
        f.a = next();
        f.b = next();
        in.faults << f;
    }
    return in;
}

// A job that takes the key's word for one command (add, delete, erase, a
// new password) cannot tell a key that did something else: damage to its
// command and a key that confirms without doing are left out for it.
bool readsBack(Job job) { return job != Job::Password && job != Job::Add && job != Job::Delete && job != Job::Erase; }

// Decides whether FaultScript uses a fault for this input; describe still lists a fault that does
// not apply, marked as such. Write damage only hits jobs that read back, and LieNoDo only hits
// sync, restore and config write. Modem faults only hit modem runs other than firmware, which runs
// on the cable. "@" only hits firmware, and stray READOKs hit everything but firmware.
bool applies(const Input& in, const Fault& f)
{
    switch (f.kind) {
    case FaultKind::FlipWrite:
    case FaultKind::CutWrite:
        return readsBack(in.job);
    case FaultKind::LieNoDo:
        return in.job == Job::Sync || in.job == Job::Restore || in.job == Job::ConfigWrite;
    case FaultKind::EchoAfterJoin:
    case FaultKind::SplitIpd:
        return in.modem && in.job != Job::Firmware;
    case FaultKind::AtForEver:
        return in.job == Job::Firmware;
    case FaultKind::StrayReadok:
        return in.job != Job::Firmware;
    default:
        return true;
    }
}

// A word as it reads in a message: line ends shown as \r and \n.
QString wordText(const QByteArray& word)
{
    QString out;
    for (const char c : word)
        out += c == '\r' ? QStringLiteral("\\r") : c == '\n' ? QStringLiteral("\\n") : QString(QLatin1Char(c));
    return out;
}

// Shows each kind's extra bytes in the units FaultScript uses, with the same delay formulas.
// DelayAnswer with a = 1 and b = 2 reads 16000 + 258 = 16258 ms, and DoubleAnswer with b = 255
// reads 100 + 1020 = 1120 ms.
QString faultText(const Input& in, const Fault& f)
{
    QString t = QStringLiteral("%1 #%2").arg(QLatin1String(faultName(f.kind))).arg(f.index);
    switch (f.kind) {
    case FaultKind::CutAnswer:
    case FaultKind::CutWrite:
        t += QStringLiteral(" to %1 bytes").arg(f.a);
        break;
    case FaultKind::FlipAnswer:
    case FaultKind::FlipWrite:
        t += QStringLiteral(" (byte %1, bit %2)").arg(f.a).arg(f.b % 8);
        break;
    case FaultKind::SplitAnswer:
        // 40 + b % 81 keeps the gap between 40 and 120 ms, matching FaultScript::answer.
        t += QStringLiteral(" after byte %1, %2 ms apart").arg(f.a).arg(40 + f.b % 81);
        break;
    case FaultKind::DoubleAnswer:
        t += QStringLiteral(", again %1 ms later").arg(100 + f.b * 4);
        break;
    case FaultKind::DelayAnswer:
        t += QStringLiteral(" by %1 ms").arg(16000 + (f.a * 256 + f.b) % 45000);
        break;
    case FaultKind::InjectWord:
        t += QStringLiteral(": \"%1\" %2 ms later").arg(wordText(kWords[f.a % kWordCount])).arg(f.b * 8);
        break;
    case FaultKind::SplitIpd:
        // An odd b shows 0 ms, because FaultScript then sends both segments together as one
        // answer.
        t += QStringLiteral(" after payload byte %1, %2 ms apart").arg(f.a).arg(f.b % 2 ? 0 : 40 + f.b % 81);
        break;
    case FaultKind::StrayReadok:
        if (f.b % 2)
            t += QStringLiteral(" and every later read");
        break;
    default:
        break;
    }
    if (!applies(in, f))
        t += QStringLiteral(" (not for this job)");
    return t;
}

// ---------------------------------------------------------------- the job's material

QList<KeyNumber> keyList(const sim::DeviceCore& key)
{
    // Keeps the key's own order, pairing shown(n) with the apartment. The order matters because
    // the ListRead and Backup checks compare lists unsorted.
    QList<KeyNumber> out;
    for (const sim::DeviceCore::Number& n : key.numbers())
        out << KeyNumber{shown(n), n.apartment};
    return out;
}

// Renders e.g. two entries as "2 numbers [111/1 222/0]", for failure messages.
QString listText(const QList<KeyNumber>& list)
{
    QStringList items;
    for (const KeyNumber& k : list)
        items << QStringLiteral("%1/%2").arg(k.number).arg(k.apartment);
    return QStringLiteral("%1 numbers [%2]").arg(list.size()).arg(items.join(u' '));
}

// Orders by number, then apartment, so Sync and Restore compare lists as multisets, whatever order
// the key stores them in.
QList<KeyNumber> sorted(QList<KeyNumber> list)
{
    std::sort(list.begin(), list.end(), [](const KeyNumber& a, const KeyNumber& b) {
        return a.number != b.number ? a.number < b.number : a.apartment < b.apartment;
    });
    return list;
}

// A number of the job's own, not one the simulated key starts with.
QString freshNumber(int seed) { return QStringLiteral("8916%1").arg(seed % 10000000, 7, 10, QLatin1Char('0')); }

// The list a sync or restore wants: the key's, with some numbers dropped
// (bits of p0), some apartments changed (bits of p1) and p2 % 5 new numbers.
QList<KeyNumber> wantedList(const QList<KeyNumber>& key, const std::uint8_t* p)
{
    // Only the first eight entries can be dropped or changed. With p0 = 5 entries 0 and 2 are
    // dropped, and with p1 = 2 entry 1's apartment changes. p2 = 7 appends 7 % 5 = 2 fresh numbers
    // seeded p3*131 and p3*131 + 7919, with apartments (p3 + j) % 300.
    QList<KeyNumber> out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        KeyNumber k = key.at(i);
        if (i < 8 && (p[0] >> i) & 1)
            continue;
        if (i < 8 && (p[1] >> i) & 1)
            k.apartment = (k.apartment + 1 + p[3]) % 1000;
        out << k;
    }
    for (int j = 0; j < p[2] % 5; ++j)
        out << KeyNumber{freshNumber(p[3] * 131 + j * 7919), (p[3] + j) % 300};
    return out;
}

// A block to write: the demo settings with two bytes changed, carrying the
// key's password.
QByteArray wantedBlock(const std::uint8_t* p)
{
    // Changes land at offsets 2 to 57. When both hit the same offset, p7 wins. The result goes
    // through ops::withPassword with the simulated factory password, the same one RestoreOp is
    // given.
    QByteArray block = sim::demoBlock();
    block[2 + p[4] % 56] = char(p[5]);
    block[2 + p[6] % 56] = char(p[7]);
    return ops::withPassword(block, sim::kFactoryPassword);
}

QByteArray firmwareImage(const std::uint8_t* p)
{
    // The size is 1 to 520 bytes: p0 = 1 and p1 = 0 give 256 % 520 + 1 = 257, and p0 = p1 = 255
    // give 65535 % 520 + 1 = 16. Every third byte is zero, and the others come from an odd
    // multiplier p2 | 1 plus p3.
    const int size = 1 + (p[0] << 8 | p[1]) % 520;
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i % 3 == 0 ? 0 : (i * (p[2] | 1) + p[3]) & 0xFF);  // machine code, not text
    return image;
}

// The fake time a job may take at most: its waits, each repeated as the job
// allows, for the key's list and the commands it sends, and the faults' own
// delays.
qint64 boundMs(Job job)
{
    // Bounds are in fake milliseconds, e.g. 3000000 for Restore is 50 fake minutes. Anything
    // unlisted gets 600000.
    switch (job) {
    case Job::ListRead: return 1200000;
    case Job::Sync: return 2400000;
    case Job::Backup: return 1500000;
    case Job::Restore: return 3000000;
    case Job::ConfigRead: return 300000;
    case Job::ConfigWrite: return 600000;
    case Job::Password:
    case Job::Add:
    case Job::Delete:
    case Job::Erase: return 240000;
    case Job::Firmware: return 300000;
    case Job::Count: break;
    }
    return 600000;
}

// ---------------------------------------------------------------- the faults on the line

// A number-list frame as the modem passes it on: "\r\n+IPD,<n>:" and a
// payload of kind 'N' or 'E'.
bool isModemListFrame(const QByteArray& bytes)
{
    // "\r\n+IPD,254:N..." qualifies, while "\r\n+IPD,8:READOK" does not, since its payload starts
    // with 'R'. At least one byte must follow the colon.
    if (!bytes.startsWith("\r\n+IPD,"))
        return false;
    const qsizetype colon = bytes.indexOf(':');
    return colon > 0 && colon + 1 < bytes.size() && (bytes[colon + 1] == 'N' || bytes[colon + 1] == 'E');
}

// Hooks a SimLine: alterAnswer rewrites each answer into timed pieces, alterWrite rewrites each
// write, and onAnswers sees answer bursts to undo changes. It holds references to the input, the
// line and the fake clock, so it must not outlive them. In both runners it is declared after the
// line and the op, so it is destroyed first.
class FaultScript {
public:
    // Keeps only the faults that apply, in input order, so find and from below see only those.
    FaultScript(const Input& in, SimLine& line, qint64& clockMs) : in_(in), line_(line), clockMs_(clockMs)
    {
        for (const Fault& f : in.faults)
            if (applies(in, f))
                faults_ << f;
        // Computed once, so write snapshots the key only when some LieNoDo fault exists.
        lies_ = std::any_of(faults_.begin(), faults_.end(), [](const Fault& f) { return f.kind == FaultKind::LieNoDo; });
        line.alterAnswer = [this](const QByteArray& a) { return answer(a); };
        line.alterWrite = [this](const QByteArray& w) { return write(w); };
        line.onAnswers = [this](QList<QByteArray>& a) { answers(a); };
    }
    // The hooks capture this, so they are cleared before the script goes away; the line then runs
    // unaltered.
    ~FaultScript()
    {
        line_.alterAnswer = nullptr;
        line_.alterWrite = nullptr;
        line_.onAnswers = nullptr;
    }

    // Our writes that were a modem's command ("AT" and more).
    int atWrites() const { return atWrites_; }
    // Every fault that applies is one a sound far end may show: a modem
    // that passes a frame on in two "+IPD" segments.
    bool onlyBenign() const
    {
        // Also true when no fault applies, because all_of over an empty list is true; a fault-free
        // run must therefore succeed too.
        return std::all_of(faults_.begin(), faults_.end(), [](const Fault& f) { return f.kind == FaultKind::SplitIpd; });
    }

private:
    // Only the first fault of that kind and exact index counts; a duplicate is never used.
    const Fault* find(FaultKind kind, int index) const
    {
        for (const Fault& f : faults_)
            if (f.kind == kind && f.index == index)
                return &f;
        return nullptr;
    }
    // Active from its index on: EchoAfterJoin with index 3 holds for writes 3, 4, 5 and so on.
    // With several of one kind, the first in the list that qualifies is used.
    const Fault* from(FaultKind kind, int index) const
    {
        for (const Fault& f : faults_)
            if (f.kind == kind && index >= f.index)
                return &f;
        return nullptr;
    }

    // Counts answer k from the script's creation. "@" replacement and the "+IPD" split come first.
    // After that, at most one of drop, cut, flip, split, double or delay applies, in that order of
    // precedence. Each returned piece carries its delay in milliseconds.
    QList<SimLine::Piece> answer(QByteArray bytes)
    {
        const int k = answers_++;
        // Every '!' in answer k and all later ones becomes '@'; answers without '!' are left
        // alone.
        if (from(FaultKind::AtForEver, k) && bytes.contains('!'))
            bytes.replace('!', '@');
        // List frames get their own counter, so SplitIpd's index counts frames, not answers.
        if (isModemListFrame(bytes)) {
            const int frame = frames_++;
            if (const Fault* f = from(FaultKind::SplitIpd, frame)) {
                const qsizetype colon = bytes.indexOf(':');
                const QByteArray payload = bytes.mid(colon + 1);
                if (payload.size() > 1) {
                    // The cut is 1 to payload size - 1, so both segments hold data. With a 10-byte
                    // payload and a = 20 it is 1 + 20 % 9 = 3, giving segments of 3 and 7 bytes
                    // with matching lengths.
                    const int cut = 1 + f->a % int(payload.size() - 1);
                    const QByteArray first = "\r\n+IPD," + QByteArray::number(cut) + ':' + payload.left(cut);
                    const QByteArray second =
                        "\r\n+IPD," + QByteArray::number(payload.size() - cut) + ':' + payload.mid(cut);
                    // With an odd b the two segments travel as one answer and stay open to the
                    // answer faults below. With an even b they return at once, so answer faults
                    // for this k are skipped.
                    if (f->b % 2)
                        bytes = first + second;
                    else
                        return {{first, 0}, {second, 40 + f->b % 81}};
                }
            }
        }
        const int size = int(bytes.size());
        if (find(FaultKind::DropAnswer, k))
            return {};
        if (const Fault* f = find(FaultKind::CutAnswer, k))
            return {{bytes.left(f->a % std::max(size, 1)), 0}};
        if (const Fault* f = find(FaultKind::FlipAnswer, k); f && size > 0) {
            // Flips bit b % 8 of byte a % size; byte 0x41 with bit 1 becomes 0x43.
            bytes[f->a % size] = char(bytes[f->a % size] ^ (1 << (f->b % 8)));
            return {{bytes, 0}};
        }
        if (const Fault* f = find(FaultKind::SplitAnswer, k); f && size > 1) {
            // Splits after byte 1 to size - 1, so neither piece is empty.
            const int at = 1 + f->a % (size - 1);
            return {{bytes.left(at), 0}, {bytes.mid(at), 40 + f->b % 81}};
        }
        if (const Fault* f = find(FaultKind::DoubleAnswer, k))
            return {{bytes, 0}, {bytes, 100 + f->b * 4}};
        // The delay ranges from 16000 to 60999 ms.
        if (const Fault* f = find(FaultKind::DelayAnswer, k))
            return {{bytes, 16000 + (f->a * 256 + f->b) % 45000}};
        return {{bytes, 0}};
    }

    // Counts write k. It tallies modem commands, schedules injected words and counts reads,
    // possibly answering a stray READOK. It applies at most one damage and echoes the undamaged
    // write from EchoAfterJoin on. Finally it snapshots the key for LieNoDo and returns the bytes
    // the far end receives.
    QByteArray write(const QByteArray& sent)
    {
        QByteArray bytes = sent;
        const int k = writes_++;
        // A modem's command; the plain "AT" of the search for whoever
        // answers on the line (after the end marker: the key) is none.
        if (sent.startsWith("AT") && sent != "AT\r")
            ++atWrites_;
        for (const Fault& f : faults_)
            if (f.kind == FaultKind::InjectWord && f.index == k)
                line_.inject(kWords[f.a % kWordCount], clockMs_ + f.b * 8);
        // A write holding "READOK" is not counted as a read, so only writes asking for a read
        // advance the read counter.
        if (bytes.contains("READ") && !bytes.contains("READOK")) {
            const int read = reads_++;
            for (const Fault& f : faults_) {
                // At most one stray per read, thanks to the break. An odd b keeps strays coming on
                // every later read, framed as "+IPD" on the modem and bare on the cable.
                if (f.kind == FaultKind::StrayReadok && (read == f.index || (f.b % 2 && read > f.index))) {
                    line_.answer(in_.modem ? QByteArrayLiteral("\r\n+IPD,8:READOK\r\n") : QByteArrayLiteral("READOK\r\n"));
                    break;
                }
            }
        }
        const int size = int(bytes.size());
        // The precedence is drop, then cut, then flip. A cut keeps a % size bytes, so size 6 with
        // a = 6 sends nothing, just like a drop.
        if (find(FaultKind::DropWrite, k))
            bytes.clear();
        else if (const Fault* f = find(FaultKind::CutWrite, k))
            bytes.truncate(f->a % std::max(size, 1));
        else if (const Fault* f = find(FaultKind::FlipWrite, k); f && size > 0)
            bytes[f->a % size] = char(bytes[f->a % size] ^ (1 << (f->b % 8)));
        // The modem echoes what it heard from us, whatever then becomes of
        // it on its way to the key.
        if (from(FaultKind::EchoAfterJoin, k))
            line_.answer(sent);
        // The snapshot is the key before it receives this write, so answers can put the key back
        // when the confirmation arrives.
        if (lies_)
            if (sim::DeviceCore* key = line_.key())
                before_ = *key;
        return bytes;
    }

    // Each burst containing one of the confirmation words counts as one change, numbered from the
    // script's creation. If LieNoDo names that change and the last write left a snapshot, the key
    // is restored to it. std::exchange consumes the snapshot, so it serves only the bursts right
    // after the write that took it.
    void answers(QList<QByteArray>& bursts)
    {
        static const QByteArray confirmations[] = {sim::reply::Added, sim::reply::Deleted, sim::reply::Erased,
                                                   sim::reply::Written, sim::reply::PasswordChanged};
        const std::optional<sim::DeviceCore> before = std::exchange(before_, std::nullopt);
        for (const QByteArray& b : bursts) {
            const bool confirms = std::any_of(std::begin(confirmations), std::end(confirmations),
                                              [&](const QByteArray& word) { return b.contains(word); });
            if (!confirms)
                continue;
            const int change = changes_++;
            if (before && find(FaultKind::LieNoDo, change))
                *line_.key() = *before;  // the key says so, and keeps what it had
        }
    }

    const Input& in_;
    SimLine& line_;
    qint64& clockMs_;
    QList<Fault> faults_;
    // Event counters start at zero with the script and are never reset; the script compares fault
    // indexes against them.
    int answers_ = 0;
    int frames_ = 0;
    int writes_ = 0;
    int reads_ = 0;
    int changes_ = 0;
    int atWrites_ = 0;
    bool lies_ = false;
    std::optional<sim::DeviceCore> before_;  // the key before the write it is answering
};

// ---------------------------------------------------------------- running and checking

QString resultText(const ops::Result& r)
{
    // Renders the outcome and the result's texts as e.g. "Done (a | b)".
    return QStringLiteral("%1 (%2)").arg(QLatin1String(outcomeName(r.outcome)), r.texts.join(QStringLiteral(" | ")));
}

// Steps the line until the job ends or its bound runs out; the jobs'
// finished children are deleted on the way, as the program's event loop does.
bool runToEnd(SimLine& line, ops::KeyOperation& op, qint64 boundMs)
{
    // runUntil gets the bound in fake milliseconds and returns whether the predicate held in time.
    // Deferred deletions are flushed at every step and once more after, so finished children never
    // pile up.
    op.start();
    const bool ended = line.runUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return op.isFinished();
        },
        boundMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ended;
}

// Keeps only the first failure and ignores later calls, so the verdict names the first broken
// invariant in check order.
struct Check {
    Verdict verdict;
    void fail(const QString& broken, const QString& detail)
    {
        if (verdict.ok()) {
            verdict.broken = broken;
            verdict.detail = detail;
        }
    }
};

// The tear-down and the goodbye after a job, each.
constexpr qint64 kClosingBoundMs = 60000;

// Planted at the backup path when the old-file bit is set, then compared byte for byte after a
// backup that did not finish.
const QByteArray kOldBackup = QByteArrayLiteral("{\"old\": true}");

// Writes the image to a temporary file and runs FirmwareOp against a bootloader role with a 300 ms
// prompt interval. It then runs the tear-down and goodbye. It checks that all of these end, that
// no modem command reached the bootloader, that a benign run is done, and that done means the
// whole image arrived with its end marker.
Verdict runFirmware(const Input& in, const QString& describeText)
{
    Check check;
    QTemporaryDir dir;
    const QByteArray image = firmwareImage(in.p);
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
            return {QStringLiteral("the harness could not write the image"), path};
    }
    EngineFixture f;
    sim::Options o;
    o.role = sim::RoleKind::Bootloader;
    o.promptIntervalMs = 300;
    SimLine line(f, o);
    FaultScript script(in, line, f.clockMs);
    ops::FirmwareOp op(f.engine(), path, 10000);
    const bool ended = runToEnd(line, op, boundMs(in.job));
    auto* boot = dynamic_cast<sim::BootloaderRole*>(&line.role());
    const QString got = QStringLiteral("the bootloader: %1, %2 bytes received%3")
                            .arg(boot->state() == sim::BootloaderRole::State::Application ? QStringLiteral("end marker received")
                                                                                            : QStringLiteral("no end marker"))
                            .arg(boot->image().size())
                            .arg(boot->image().startsWith(image) ? QStringLiteral(", the image whole")
                                                                 : QStringLiteral(", not the image"));
    // A job still running is reported alone; the closing steps are not attempted.
    if (!ended) {
        check.fail(QStringLiteral("the job ends within its bound"),
                   describeText + QStringLiteral("\nstill running after %1 s; %2").arg(boundMs(in.job) / 1000).arg(got));
        return check.verdict;
    }
    // The command line's end, as after every job: the modem's server torn
    // down (nothing to do on the cable) and the goodbye.
    ops::ModemUnlinkOp unlink(f.engine(), kTearDownMs);
    bool closed = runToEnd(line, unlink, kClosingBoundMs);
    ops::GoodbyeOp goodbye(f.engine(), unlink.stoppedServer());
    // Goodbye runs only when the tear-down ended, because of the && short-circuit.
    closed = closed && runToEnd(line, goodbye, kClosingBoundMs);
    if (!closed)
        check.fail(QStringLiteral("the program's end ends within its bound"),
                   describeText + QStringLiteral("\njob: %1\n%2").arg(resultText(op.result()), got));
    // The count covers every write since the script was created, including tear-down and goodbye.
    if (script.atWrites() > 0)
        check.fail(QStringLiteral("no modem command goes to the bootloader"),
                   describeText + QStringLiteral("\njob: %1\n%2 writes began with \"AT\"; %3")
                                      .arg(resultText(op.result()))
                                      .arg(script.atWrites())
                                      .arg(got));
    if (script.onlyBenign() && op.result().outcome != ops::Outcome::Done)
        check.fail(QStringLiteral("a sound far end gets its job done"),
                   describeText + QStringLiteral("\njob: %1\n%2").arg(resultText(op.result()), got));
    if (op.result().outcome == ops::Outcome::Done) {
        // The image size is rounded up to whole blocks; with a block size of 128, 257 bytes pad to
        // 384.
        const qsizetype padded = (image.size() + sim::boot::BlockSize - 1) / sim::boot::BlockSize * sim::boot::BlockSize;
        // Only the image's own bytes are compared; the padding's contents are not checked.
        const bool whole = boot->image().size() == padded && boot->image().startsWith(image);
        if (!whole || boot->state() != sim::BootloaderRole::State::Application)
            check.fail(QStringLiteral("done means the bootloader holds the image and its end"),
                       describeText + QStringLiteral("\njob: %1\n%2").arg(resultText(op.result()), got));
    }
    return check.verdict;
}

// Brings up a world on modem or cable with the demo and fill options and records the key's
// starting list and block. It builds the job from the job bytes, runs it under the fault script,
// and checks the job's promise against the key or backup file.
Verdict runKeyJob(const Input& in, const QString& describeText)
{
    Check check;
    sim::Options o;
    o.demo = in.demo;
    o.fill = in.fill;
    OpsWorld w(in.modem, o);
    // Without a ready key there is nothing to test, and that is reported as a broken verdict.
    if (!w.f->Link_state().keyReady || !w.line->key())
        return {QStringLiteral("the harness could not bring the key up"), describeText};
    sim::DeviceCore& key = w.key();
    const QList<KeyNumber> start = keyList(key);
    const QByteArray startBlock = key.block();
    const std::uint8_t* p = in.p;

    QTemporaryDir dir;
    const QString backupPath = dir.filePath(QStringLiteral("key.json"));
    // Only a backup with the old-file bit finds a file already at its path.
    if (in.job == Job::Backup && in.oldFile) {
        QFile old(backupPath);
        if (!old.open(QIODevice::WriteOnly) || old.write(kOldBackup) != kOldBackup.size())
            return {QStringLiteral("the harness could not write the old file"), backupPath};
    }

    std::unique_ptr<ops::KeyOperation> op;
    QList<KeyNumber> wanted;
    QByteArray block;
    QString number;
    int apartment = 0;
    quint16 newPassword = 0;
    switch (in.job) {
    case Job::ListRead:
        op = std::make_unique<ops::ConfirmedReadOp>(w.f.engine());
        break;
    case Job::Sync:
        wanted = wantedList(start, p);
        op = std::make_unique<ops::SyncOp>(w.f.engine(), wanted);
        break;
    case Job::Backup:
        op = std::make_unique<ops::BackupOp>(w.f.engine(), backupPath);
        break;
    case Job::Restore: {
        backup::Backup b;
        b.numbers = wanted = wantedList(start, p);
        b.block = block = wantedBlock(p);
        b.port = QStringLiteral("COM1");
        b.taken = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        op = std::make_unique<ops::RestoreOp>(w.f.engine(), b, sim::kFactoryPassword);
        break;
    }
    case Job::ConfigRead:
        op = std::make_unique<ops::ConfirmedConfigOp>(w.f.engine());
        break;
    case Job::ConfigWrite:
        block = wantedBlock(p);
        op = std::make_unique<ops::WriteConfigOp>(w.f.engine(), block);
        break;
    case Job::Password:
        // Bytes p0 and p1 form a 16-bit password passed as decimal text; p0 = 1 and p1 = 2 give
        // "258".
        newPassword = quint16(p[0] << 8 | p[1]);
        op = std::make_unique<ops::ChangePasswordOp>(w.f.engine(), QString::number(newPassword));
        break;
    case Job::Add:
        // Three in four values of p3 replace the fresh number with one the key already holds, when
        // the key has any.
        number = freshNumber(p[0] << 16 | p[1] << 8 | p[2]);
        if (p[3] % 4 && !start.isEmpty())
            number = start.at(p[3] % start.size()).number;  // a number the key has: its apartment changes
        // An odd p4 passes an apartment from p5 and p6, 0 to 65535. Otherwise none is passed, and
        // the check below expects apartment 0.
        apartment = p[4] % 2 ? (p[5] << 8 | p[6]) : 0;
        op = std::make_unique<ops::CommandOp>(
            w.f.engine(), ops::KeyCommand::add(number, p[4] % 2 ? std::optional<int>(apartment) : std::nullopt));
        break;
    case Job::Delete:
        // p0 % 4 nonzero deletes an existing number picked by p1; otherwise it uses a fresh number
        // from p1 and p2.
        number = p[0] % 4 && !start.isEmpty() ? start.at(p[1] % start.size()).number : freshNumber(p[1] << 8 | p[2]);
        op = std::make_unique<ops::CommandOp>(w.f.engine(), ops::KeyCommand::remove(number));
        break;
    case Job::Erase:
        op = std::make_unique<ops::CommandOp>(w.f.engine(), ops::KeyCommand::erase());
        break;
    case Job::Firmware:
    case Job::Count:
        // run sends firmware to runFirmware and decode never yields Count, so this default verdict
        // is not expected here.
        return {};
    }

    // Installed only after bring-up, so setting up the world is never faulted and every index
    // counts from the job's own first event.
    FaultScript script(in, *w.line, w.f.clockMs);
    const bool ended = runToEnd(*w.line, *op, boundMs(in.job));
    const QList<KeyNumber> now = keyList(key);
    // What the key holds after the job, appended to every failure message below.
    const QString holds = QStringLiteral("the key holds %1, block %2, password %3")
                              .arg(listText(now), QString::fromLatin1(key.block().toHex()))
                              .arg(key.password());
    if (!ended) {
        check.fail(QStringLiteral("the job ends within its bound"),
                   describeText + QStringLiteral("\nstill running after %1 s; %2").arg(boundMs(in.job) / 1000).arg(holds));
        return check.verdict;
    }
    const ops::Result& r = op->result();
    const bool done = r.outcome == ops::Outcome::Done;
    auto broken = [&](const QString& invariant, const QString& promised) {
        check.fail(invariant, describeText + QStringLiteral("\njob: %1\npromised: %2\n%3").arg(resultText(r), promised, holds));
    };

    // A sound far end: every job is done, but the deletion of a number the
    // key does not hold, which the key refuses.
    const bool missing = in.job == Job::Delete
                         && std::none_of(start.begin(), start.end(), [&](const KeyNumber& k) { return k.number == number; });
    // Deleting a number the key does not hold is the only benign case expected to be refused.
    const ops::Outcome expected = missing ? ops::Outcome::Refused : ops::Outcome::Done;
    // onlyBenign is also true with no faults at all, so every fault-free run must meet this.
    if (script.onlyBenign() && r.outcome != expected)
        broken(QStringLiteral("a sound far end gets its job done"), QLatin1String(outcomeName(expected)));

    // A refusal says the key kept what it had: no new password, no other
    // block, no number more or less.
    if (r.outcome == ops::Outcome::Refused && (in.job == Job::Password || in.job == Job::ConfigWrite || in.job == Job::Add
                                                || in.job == Job::Erase)) {
        if (now != start || key.block() != startBlock)
            broken(QStringLiteral("refused means the key kept what it had"),
                   QStringLiteral("%1, block %2, password %3")
                       .arg(listText(start), QString::fromLatin1(startBlock.toHex()))
                       .arg(ops::blockPassword(startBlock)));
    }

    switch (in.job) {
    case Job::ListRead:
        // Compared in order, so the read must match the key's own sequence, not just its contents.
        if (done && static_cast<ops::ConfirmedReadOp&>(*op).numbers() != now)
            broken(QStringLiteral("done means the list read is the key's"),
                   QStringLiteral("read ") + listText(static_cast<ops::ConfirmedReadOp&>(*op).numbers()));
        break;
    case Job::Sync:
        // Compared sorted, since a sync may leave numbers in any order.
        if (done && sorted(now) != sorted(wanted))
            broken(QStringLiteral("done means the key holds the file's list"), listText(wanted));
        break;
    case Job::Restore:
        if (done && (sorted(now) != sorted(wanted) || key.block() != block))
            broken(QStringLiteral("done means the key holds the backup"),
                   listText(wanted) + QStringLiteral(", block ") + QString::fromLatin1(block.toHex()));
        break;
    case Job::Backup: {
        QFile file(backupPath);
        if (done) {
            // The file is read back through backup::read and must hold the key's list in the key's
            // order and the key's block.
            const backup::ReadResult saved = backup::read(backupPath);
            if (!saved.ok() || saved.backup.numbers != now || saved.backup.block != key.block())
                broken(QStringLiteral("done means the backup file holds the key"),
                       saved.ok() ? (saved.backup.numbers == now ? QStringLiteral("the key's list") : listText(saved.backup.numbers))
                                        + QStringLiteral(", block ") + QString::fromLatin1(saved.backup.block.toHex())
                                  : saved.error);
        } else if (in.oldFile) {
            // A backup that did not finish must leave the planted file byte for byte as written.
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != kOldBackup)
                broken(QStringLiteral("a backup that is not done leaves the old file untouched"), QStringLiteral("no backup"));
        } else if (file.exists()) {
            broken(QStringLiteral("a backup that is not done creates no file"), QStringLiteral("no backup"));
        }
        break;
    }
    case Job::ConfigRead:
        if (done && static_cast<ops::ConfirmedConfigOp&>(*op).block() != key.block())
            broken(QStringLiteral("done means the block read is the key's"),
                   QStringLiteral("read block ") + QString::fromLatin1(static_cast<ops::ConfirmedConfigOp&>(*op).block().toHex()));
        break;
    case Job::ConfigWrite:
        if (done && key.block() != block)
            broken(QStringLiteral("done means the key holds the block written"),
                   QStringLiteral("block ") + QString::fromLatin1(block.toHex()));
        break;
    case Job::Password:
        if (done && key.password() != newPassword)
            broken(QStringLiteral("done means the key holds the new password"), QString::number(newPassword));
        break;
    case Job::Add: {
        // The exact pair must be present, so an add without an apartment must leave the number at
        // apartment 0.
        const bool there = now.contains(KeyNumber{number, apartment});
        if (done && !there)
            broken(QStringLiteral("done means the key holds the number added"),
                   QStringLiteral("%1/%2").arg(number).arg(apartment));
        break;
    }
    case Job::Delete: {
        // Deletion is checked by number alone; any apartment left counts as still there.
        const bool there = std::any_of(now.begin(), now.end(), [&](const KeyNumber& k) { return k.number == number; });
        if (done && there)
            broken(QStringLiteral("done means the key lacks the number deleted"), number + QStringLiteral(" gone"));
        break;
    }
    case Job::Erase:
        if (done && !now.isEmpty())
            broken(QStringLiteral("done means the key's list is empty"), QStringLiteral("no numbers"));
        break;
    case Job::Firmware:
    case Job::Count:
        break;
    }
    // Destroys the job and flushes the deferred deletions its teardown posts while the world still
    // exists.
    op.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return check.verdict;
}

}  // namespace

// The first line gives job, medium and starting material, e.g. "backup on the cable, the key with
// 5 generated numbers". Next come the eight job bytes, then each fault with its parameters, marked
// when it does not apply.
QString describe(const std::uint8_t* data, std::size_t size)
{
    const Input in = decode(data, size);
    QStringList lines;
    QString start = in.job == Job::Firmware
                        ? QStringLiteral("an image of %1 bytes").arg(firmwareImage(in.p).size())
                        : QStringLiteral("the key with %1 generated numbers%2").arg(in.fill).arg(in.demo ? QStringLiteral(" and the demo ones") : QString());
    // A firmware run is always shown on the cable, whatever the modem flag says.
    const bool modem = in.modem && in.job != Job::Firmware;  // the bootloader is on the cable
    lines << QStringLiteral("%1 on the %2, %3").arg(QLatin1String(jobName(in.job)), modem ? QStringLiteral("modem") : QStringLiteral("cable"), start);
    QStringList params;
    for (std::uint8_t b : in.p)
        params << QString::number(b);
    lines << QStringLiteral("job bytes: %1").arg(params.join(u' '));
    if (in.faults.isEmpty())
        lines << QStringLiteral("no faults");
    for (const Fault& f : in.faults)
        lines << QStringLiteral("fault: ") + faultText(in, f);
    return lines.join(u'\n');
}

// Decodes once here and again inside describe; decoding is deterministic, so both see the same
// input. A final flush of deferred deletions leaves nothing from this run behind for the next.
Verdict run(const std::uint8_t* data, std::size_t size)
{
    const Input in = decode(data, size);
    const QString text = describe(data, size);
    Verdict v = in.job == Job::Firmware ? runFirmware(in, text) : runKeyJob(in, text);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return v;
}

}  // namespace jobfuzz
