// A read of the number list: its frames, acknowledged frame by frame, the
// end of the list, the hold of the writes until the key's "READOK", and,
// through the modem, the joining of a frame the network cut into TCP
// segments (each under a receive header of its own, possibly in chunks of
// their own) before the frame is judged.

#include "engine/protocol/list_read.h"

#include "engine/protocol/number_frame.h"
#include "engine/serial/text_codec.h"
#include "engine/timeouts.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <cstring>
#include <utility>

ListReadTracker::ListReadTracker(Host& host, Scheduler& scheduler)
    : host_(host), scheduler_(scheduler), listEnd_(scheduler), listEmpty_(scheduler), framePieceWait_(scheduler)
{
}

void ListReadTracker::Read_began(bool sent)
{
    // From here the key's frames are asked for, until the list ends.
    listOpen_ = sent;
    listAnyFrame_ = false;
    listCount_ = 0;
    emptyPending_ = false;
    listEmpty_.disarm();
    dropFramePiece();
}

void ListReadTracker::Check_number_list(const Chunk& chunk)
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

void ListReadTracker::trackListEnd(const Chunk& chunk)
{
    // The frame and the "READOK"s of one chunk are taken in the order the
    // key sent them: a "READOK" in front of a frame belongs to an earlier
    // read, one after the last frame ends this one.
    const bool frameHere = !host_.configPending() && chunk.contains("+IPD");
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
        const qint64 left = heldSince_ + kListEndHoldMaxMs - scheduler_.now();
        if (left > 0)
            armListEnd(int(std::min<qint64>(listEndQuietMs(), left)));
    }
}

void ListReadTracker::listEndSeen()
{
    if (readokOwed_) {
        // The end of the read before, come while its next command waited.
        // What was held goes out once the pass has run (what the rest of
        // the pass sends joins it, in order).
        readokLate_ = false;
        host_.afterPass([this] { releaseLine(); });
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
            listEmpty_.arm(listEndQuietMs(), [this] { emptyListSeen(); });
        }
        return;
    }
    // Otherwise no read waits for it (one in the middle of a list ends nothing).
}

void ListReadTracker::emptyListSeen()
{
    if (!emptyPending_ || !listOpen_ || listAnyFrame_)
        return;
    emptyPending_ = false;
    listOpen_ = false;
    host_.listEmpty();
}

void ListReadTracker::numberFrameArrived(const NumberFrame& frame)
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
        listEmpty_.disarm();
    }
    if (frame.verdict == NumberFrame::Verdict::Rejected) {
        host_.send("AT+CIPSEND=5\r");
        host_.pause(kPromptPauseMs);
        host_.send("RFAIL\r");
        host_.frameRejected();
        return;
    }
    listAnyFrame_ = true;
    readokLate_ = false;
    listCount_ += int(frame.records.size());
    if (listCount_ > kMaxListNumbers) {
        listOpen_ = false;
        if (!host_.claimed({JobFact::ListEndless}))
            host_.log(texts::kNumbersNotReadListEndless);
        host_.listEndless();
        return;
    }
    if (frame.last)
        host_.log(texts::kNumbersReadDone);
    QList<KeyNumber> records;
    for (const NumberRecord& r : frame.records)
        records.append(KeyNumber{fromWire(r.number), r.apartment});
    // The acknowledgement goes out in the modem's form in both transports.
    host_.send("AT+CIPSEND=4\r");
    host_.pause(kPromptPauseMs);
    host_.send("R_OK\r");
    if (frame.last) {
        // The key answers this acknowledgement with "READOK": until it has,
        // the next write waits (a "READOK" in this chunk after the frame
        // ends the wait at once).
        listOpen_ = false;
        readokOwed_ = true;
        heldSince_ = scheduler_.now();
        armListEnd(listEndQuietMs());
        // The quiet counts from when the acknowledgement has left, behind
        // its prompt's pause.
        host_.whenSent([this] {
            host_.guard([this] {
                if (!readokOwed_)
                    return;
                heldSince_ = scheduler_.now();
                armListEnd(listEndQuietMs());
            });
        });
        host_.holdWrites();
    }
    host_.numberFrame(records, frame.last);
}

int ListReadTracker::listEndQuietMs() const { return host_.viaCable() ? kListEndQuietCableMs : kListEndQuietModemMs; }

void ListReadTracker::armListEnd(int ms)
{
    listEnd_.arm(ms, [this] {
        if (!readokOwed_)
            return;
        const int seconds = listEndQuietMs() / 1000;
        host_.log(texts::kListEndNotConfirmed
                      .arg(ru::count(seconds, texts::kSecondOne, texts::kSecondFew, texts::kSecondMany)));
        readokOwed_ = false;
        readokLate_ = true;
        releaseLine();
    });
}

void ListReadTracker::releaseLine()
{
    readokOwed_ = false;
    listEnd_.disarm();
    // What was held goes out in order, its pauses in time; a write that
    // finds the port closed is dropped.
    host_.releaseWrites();
    const QList<std::function<void()>> waiters = std::exchange(lineFreeWaiters_, {});
    for (const std::function<void()>& w : waiters)
        host_.guard(w);
}

void ListReadTracker::dropHeldLine()
{
    host_.dropHeldWrites();
    listOpen_ = false;
    readokLate_ = false;
    releaseLine();
}

void ListReadTracker::When_line_free(std::function<void()> action)
{
    if (readokOwed_ || host_.writesHeld())
        lineFreeWaiters_.append(std::move(action));
    else
        host_.guard(action);
}

void ListReadTracker::End_list_read()
{
    listOpen_ = false;
    emptyPending_ = false;
    listEmpty_.disarm();
    dropFramePiece();
}

namespace {
constexpr int kLongestFrame = 254;  // 21 records: the length fits the key's one byte
constexpr int kRecordSize = 12;
constexpr char kEndMarker = '@';

// Whether bytes can be the start of a list frame: after the kind byte every
// record holds ten digits (a zero byte ends them early) and two apartment
// bytes. The key's text answers ("READOK", "Vse nom", "Not corr") and the
// configuration answer do not.
bool fitsFrameLayout(const QByteArray& bytes)
{
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if ((i - 1) % kRecordSize < 10 && c != 0 && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// Whether the key's bytes so far can only be the start of a list frame whose
// rest is still on its way. A payload that ends in the end marker is a frame
// as it stands; once pieces are being put together, only an end marker at a
// record boundary (12 bytes a record, the kind byte and the marker) ends the
// frame, as an "@" elsewhere is an apartment's byte. No frame is longer than
// 254 bytes.
bool frameGoesOn(const QByteArray& bytes, bool joined)
{
    const qsizetype n = bytes.size();
    if (n == 0 || n >= kLongestFrame)
        return false;
    if (bytes.endsWith(kEndMarker) && (!joined || (n >= kRecordSize && (n - 2) % kRecordSize == 0)))
        return false;
    return fitsFrameLayout(bytes);
}

QByteArray withHeader(const QByteArray& payload)
{
    return QByteArrayLiteral("+IPD,") + QByteArray::number(payload.size()) + ':' + payload;
}
}  // namespace

ModemChunk ListReadTracker::Split_key_stream(const Chunk& raw, Chunk& framed, Chunk& words)
{
    const bool joining = listOpen_ && !host_.configPending();
    if (!joining)
        dropFramePiece();

    // The rest of a segment cut by the end of the last chunk comes first,
    // without a header of its own.
    Chunk rest;
    const Chunk* line = &raw;
    if (pieceOwed_ > 0) {
        const int n = std::min(pieceOwed_, raw.received);
        framePiece_ += QByteArray(reinterpret_cast<const char*>(raw.bytes), n);
        pieceOwed_ -= n;
        rest.received = raw.received - n;
        std::memcpy(rest.bytes, raw.bytes + n, std::size_t(rest.received));
        line = &rest;
    }

    ModemChunk parts = splitModemChunk(*line);
    auto keep = [&](const QByteArray& payload) {
        appendToChunk(framed, withHeader(payload));
        appendToChunk(words, payload);
    };
    if (pieceOwed_ == 0 && !framePiece_.isEmpty() && !frameGoesOn(framePiece_, pieceJoined_))
        keep(std::exchange(framePiece_, {}));
    for (const ModemSegment& s : parts.segments) {
        if (!joining) {
            keep(s.payload);
            continue;
        }
        if (pieceOwed_ > 0) {
            // A header inside what a cut segment still owed: that segment's
            // rest was lost, and what was put together of it is no frame.
            keep(std::exchange(framePiece_, {}));
            pieceOwed_ = 0;
        }
        const bool joined = !framePiece_.isEmpty();
        pieceJoined_ = joined;
        framePiece_ += s.payload;
        if (!s.whole()) {
            pieceOwed_ = s.announced - int(s.payload.size());
            continue;
        }
        if (!frameGoesOn(framePiece_, joined))
            keep(std::exchange(framePiece_, {}));
    }

    if (framePiece_.isEmpty()) {
        framePieceWait_.disarm();
    } else if (!framePieceWait_.armed()) {
        // The rest of the frame does not come: what came of it is judged as
        // it stands (a frame that does not end in the marker is asked for again).
        framePieceWait_.arm(kFramePieceMs, [this] {
            if (framePiece_.isEmpty() || !listOpen_) {
                dropFramePiece();
                return;
            }
            Chunk alone;
            appendToChunk(alone, withHeader(std::exchange(framePiece_, {})));
            pieceOwed_ = 0;
            trackListEnd(alone);
        });
    }
    return parts;
}

void ListReadTracker::dropFramePiece()
{
    framePiece_.clear();
    pieceJoined_ = false;
    pieceOwed_ = 0;
    framePieceWait_.disarm();
}
