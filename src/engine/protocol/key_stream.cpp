// Through the modem: what the key itself sent, taken out of a received chunk.
// The key's words count only inside the payloads of the modem's receive
// headers and in the SMS from the key's own number; what the modem echoes
// of our writes is never the key's answer. The network may cut one frame of
// the number list into several TCP segments, each under a header of its own
// and possibly in chunks of their own: while a read waits for its frames,
// they are put together again before the frame is judged.

#include "engine/engine_core.h"
#include "engine/protocol/modem_chunk.h"
#include "engine/timeouts.h"
#include "engine/values/phone_number.h"

#include <cstring>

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

void EngineCore::Split_key_stream(const Chunk& raw, Chunk& framed, Chunk& words)
{
    const bool joining = listOpen_ && !Conf_pending;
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

    const ModemChunk parts = splitModemChunk(*line);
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
        Disarm_deadline(Deadline::Frame_piece);
    } else if (!Deadline_armed(Deadline::Frame_piece)) {
        // The rest of the frame does not come: what came of it is judged as
        // it stands (a frame that does not end in the marker is asked for again).
        Arm_deadline(Deadline::Frame_piece, kFramePieceMs, [this] {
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

    const QString key = phone::normalise(Modem().settings().deviceNumber).digits;
    for (const ModemSms& sms : parts.sms)
        if (!key.isEmpty() && sms.sender == key)
            appendToChunk(words, sms.text);
}

void EngineCore::dropFramePiece()
{
    framePiece_.clear();
    pieceJoined_ = false;
    pieceOwed_ = 0;
    Disarm_deadline(Deadline::Frame_piece);
}
