// The key's answers, as the analysis pass meets them in a received chunk:
// number-list frames (acknowledged frame by frame), the reply words that
// only write a log line, and the configuration reply.

#include "engine/values/plural.h"
#include "engine/timeouts.h"
#include "engine/engine_core.h"
#include "engine/protocol/key_protocol.h"
#include "engine/protocol/number_frame.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace {
// One row of the reply-word table: the word it looks for (key_protocol
// knows its spellings) and the line it logs once.
struct ReplyWord {
    int row;
    KeyReply reply;
    const QString* line;
};

// clang-format off
constexpr std::array<ReplyWord, 16> kReplyWords{{
    {12, KeyReply::ListDone,        &texts::kNumbersReadDone},
    {14, KeyReply::Alarm,           &texts::kAlarmTriggered},
    {15, KeyReply::Added,           &texts::kNumberAdded},
    {16, KeyReply::Full,            &texts::kNumberNotAddedFull},
    {17, KeyReply::Deleted,         &texts::kNumberDeleted},
    {18, KeyReply::NotFound,        &texts::kNumberNotFound},
    {19, KeyReply::Erased,          &texts::kNumbersDeleted},
    {20, KeyReply::WrongPassword,   &texts::kWrongPassword},
    {21, KeyReply::PasswordChanged, &texts::kPasswordChanged},
    {22, KeyReply::ApnChanged,      &texts::kApnChanged},
    {23, KeyReply::TimeSet,         &texts::kTimeChanged},
    {24, KeyReply::Disconnected,    &texts::kDeviceDisconnected},
    {25, KeyReply::NoGprs,          &texts::kNoGprs},
    {26, KeyReply::CannotConnect,   &texts::kDeviceCannotConnect},
    {27, KeyReply::Busy,            &texts::kDeviceBusy},
    {28, KeyReply::ConfigWritten,   &texts::kConfigWritten},
}};
// clang-format on
} // namespace

void EngineCore::Check_number_list(const Chunk& chunk)
{
    trackListEnd(chunk);
}

namespace {
// Where "READOK" stands among the received bytes, zero bytes included (a zero
// byte of a frame hides a "READOK" after it from the word searches). The
// 60 bytes of a configuration reply are left out: they are settings, not words.
QList<int> listEndWords(const Chunk& chunk)
{
    static constexpr char kWord[] = "READOK";
    constexpr int n = int(sizeof(kWord)) - 1;
    const int block = chunk.find("CONFR");
    QList<int> at;
    for (int i = 0; i + n <= chunk.received; ++i) {
        if (block >= 0 && i >= block && i < block + 5 + 60)
            continue;
        if (std::memcmp(chunk.bytes + i, kWord, n) == 0)
            at.append(i);
    }
    return at;
}
} // namespace

void EngineCore::trackListEnd(const Chunk& chunk)
{
    // The frame and the "READOK"s of one chunk are taken in the order the
    // key sent them: a "READOK" in front of a frame belongs to an earlier
    // read, one after the last frame ends this one.
    const bool frameHere = !Conf_pending && chunk.contains("+IPD");
    const int frameStart = frameHere ? chunk.find("+IPD") : Chunk::Size;
    const QList<int> words = listEndWords(chunk);
    for (int at : words)
        if (at < frameStart)
            listEndSeen();
    int frameEnd = Chunk::Size;
    if (frameHere) {
        const NumberFrame frame = parseNumberFrame(chunk);
        frameEnd = frame.end > 0 ? frame.end : frameStart;
        numberFrameArrived(frame);
    }
    for (int at : words)
        if (frameHere && at >= frameEnd)
            listEndSeen();
    if (readokOwed_ && words.isEmpty()) {
        // Something else came: the quiet the wait counts starts again, but
        // a line that never rests holds the writes back for 10 s at most.
        const qint64 left = heldSince_ + kListEndHoldMaxMs - NowMs();
        if (left > 0)
            armListEnd(int(std::min<qint64>(listEndQuietMs(), left)));
    }
}

void EngineCore::listEndSeen()
{
    if (readokOwed_) {
        // The end of the read before, come while its next command waited.
        // What was held goes out once the pass has run (what the rest of
        // the pass sends joins it, in order).
        readokLate_ = false;
        After_pass([this] { releaseLine(); });
        return;
    }
    if (listOpen_ && !listAnyFrame_) {
        if (readokLate_) {
            // The previous read's "READOK", later than the wait for it: this
            // read goes on waiting for its own answer.
            readokLate_ = false;
            return;
        }
        // Before any frame: an empty list, unless a frame follows within the
        // quiet wait. A "READOK" of an earlier read that comes later than
        // its own wait (or twice) must not end this read as an empty list.
        if (!emptyPending_) {
            emptyPending_ = true;
            Arm_deadline(Deadline::List_empty, listEndQuietMs(), [this] { emptyListSeen(); });
        }
        return;
    }
    // Otherwise no read waits for it (one in the middle of a list ends nothing).
}

void EngineCore::emptyListSeen()
{
    if (!emptyPending_ || !listOpen_ || listAnyFrame_)
        return;
    emptyPending_ = false;
    listOpen_ = false;
    emit Events->replyWord(KeyReply::ListDone, QString());
}

void EngineCore::numberFrameArrived(const NumberFrame& frame)
{
    if (frame.verdict == NumberFrame::Verdict::None)
        return;
    // A frame that no read asked for (the read was stopped, or gave up on
    // a list that does not end) changes nothing and is not answered, so
    // the key stops sending.
    if (!listOpen_)
        return;
    // The list has frames: a "READOK" before them was not its end.
    if (emptyPending_) {
        emptyPending_ = false;
        Disarm_deadline(Deadline::List_empty);
    }
    if (frame.verdict == NumberFrame::Verdict::Rejected) {
        SendStr("AT+CIPSEND=5\r");
        Pause(kPromptPauseMs);
        SendStr("RFAIL\r");
        ++Bad_packets;  // wraps from 255 to 0
        emit Events->numberFrameRejected(Bad_packets);
        return;
    }
    listAnyFrame_ = true;
    readokLate_ = false;
    listCount_ += int(frame.records.size());
    if (listCount_ > kMaxListNumbers) {
        listOpen_ = false;
        if (!Events->claimed({JobFact::ListEndless}))
            logLine(texts::kNumbersNotReadListEndless);
        emit Events->numberListEndless();
        return;
    }
    if (frame.last)
        logLine(texts::kNumbersReadDone);
    QList<KeyNumber> records;
    for (const NumberRecord& r : frame.records)
        records.append(KeyNumber{fromWire(r.number), r.apartment});
    // The acknowledgement goes out in the modem's form in both transports.
    SendStr("AT+CIPSEND=4\r");
    Pause(kPromptPauseMs);
    SendStr("R_OK\r");
    if (frame.last) {
        // The key answers this acknowledgement with "READOK": until it has,
        // the next write waits (a "READOK" in this chunk after the frame
        // ends the wait at once).
        listOpen_ = false;
        readokOwed_ = true;
        heldSince_ = NowMs();
        armListEnd(listEndQuietMs());
        // The quiet counts from when the acknowledgement has left, behind
        // its prompt's pause.
        Tx->whenSent([this] {
            Guard([this] {
                if (!readokOwed_)
                    return;
                heldSince_ = NowMs();
                armListEnd(listEndQuietMs());
            });
        });
        Tx->hold();
    }
    emit Events->numberFrame(records, frame.last);
}

int EngineCore::listEndQuietMs() const { return Watcher->directMode() ? kListEndQuietCableMs : kListEndQuietModemMs; }

void EngineCore::armListEnd(int ms)
{
    Arm_deadline(Deadline::List_end, ms, [this] {
        if (!readokOwed_)
            return;
        const int seconds = listEndQuietMs() / 1000;
        logLine(texts::kListEndNotConfirmed
                    .arg(ru::count(seconds, texts::kSecondOne, texts::kSecondFew, texts::kSecondMany)));
        readokOwed_ = false;
        readokLate_ = true;
        releaseLine();
    });
}

void EngineCore::releaseLine()
{
    readokOwed_ = false;
    Disarm_deadline(Deadline::List_end);
    // What was held goes out in order, its pauses in time; a write that
    // finds the port closed is dropped.
    Tx->release();
    const QList<std::function<void()>> waiters = std::exchange(lineFreeWaiters_, {});
    for (const std::function<void()>& w : waiters)
        Guard(w);
}

void EngineCore::dropHeldLine()
{
    Tx->dropHeld();
    listOpen_ = false;
    readokLate_ = false;
    releaseLine();
}

void EngineCore::When_line_free(std::function<void()> action)
{
    if (readokOwed_ || Tx->held())
        lineFreeWaiters_.append(std::move(action));
    else
        Guard(action);
}

void EngineCore::End_list_read()
{
    listOpen_ = false;
    emptyPending_ = false;
    Disarm_deadline(Deadline::List_empty);
    dropFramePiece();
}

void EngineCore::Check_reply_word(const Chunk& chunk, int row)
{
    const auto it = std::find_if(kReplyWords.begin(), kReplyWords.end(),
                                 [row](const ReplyWord& w) { return w.row == row; });
    if (it == kReplyWords.end())
        return;
    if (const std::optional<keyproto::ReplyWord> word = keyproto::readReplyWord(chunk, it->reply)) {
        // A word the job under way awaits is its answer, shown with its result.
        if (!Events->claimed({JobFact::Reply, word->reply, word->sender}))
            logLine(*it->line);
        // "READOK" ends a read only as the list-end tracking judges it.
        if (word->reply != KeyReply::ListDone)
            emit Events->replyWord(word->reply, word->sender);
    }
}

void EngineCore::Check_config_reply(const Chunk& chunk)
{
    const keyproto::ConfigReply reply = keyproto::readConfigReply(chunk);
    switch (reply.kind) {
    case keyproto::ConfigReply::Kind::None:
        return;
    case keyproto::ConfigReply::Kind::Refused:
        // A wrong password: the key refuses the read with "Not corr" (its
        // own row has logged it) and no block will come.
        if (Conf_pending)
            End_config_read();
        return;
    case keyproto::ConfigReply::Kind::CutShort:
        // Not loaded at all: half a block from the key and half from before
        // would be written back to the key as its settings.
        End_config_read(texts::kConfigNotReadReplyIncomplete);
        emit Events->configCutShort();
        return;
    case keyproto::ConfigReply::Kind::Block:
        std::memcpy(Conf_block, reply.block.constData(), sizeof(Conf_block));
        logLine(texts::kConfigRead);
        End_config_read();
        emit Events->configBlock(reply.block);
        return;
    }
}

void EngineCore::End_config_read(const QString& line)
{
    Disarm_deadline(Deadline::Config_read);
    Conf_pending = 0;
    // The read's job, when this was its last try, ends with it as its result.
    if (!line.isEmpty() && !Events->claimed({JobFact::ConfigFailed}))
        logLine(line);
}
