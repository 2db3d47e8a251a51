/*
 * Walks a received chunk once, front to back, taking each receive header's payload and each
 * passed-on SMS where it starts and stepping one byte over anything else. appendToChunk lets
 * callers build new chunks from what was taken, cutting off at the buffer's end.
 */
#include "engine/protocol/modem_chunk.h"

#include "engine/values/phone_number.h"

#include <algorithm>
#include <cstring>

namespace {
bool startsAt(const Chunk& chunk, int at, const char* word)
{
    const int n = int(std::strlen(word));
    return at + n <= chunk.received && std::memcmp(chunk.bytes + at, word, std::size_t(n)) == 0;
}

// The end of the line that starts at from: just past its "\r\n" (or "\n"),
// or the end of the received bytes.
int lineEnd(const Chunk& chunk, int from)
{
    for (int i = from; i < chunk.received; ++i)
        if (chunk.bytes[i] == '\n')
            return i + 1;
    return chunk.received;
}
}  // namespace

ModemChunk splitModemChunk(const Chunk& chunk)
{
    ModemChunk out;
    int i = 0;
    while (i < chunk.received) {
        if (startsAt(chunk, i, "+IPD,")) {
            int at = i + 5;
            qint64 length = 0;
            int digits = 0;
            // At most six digits are read, so length stays under a million and int(length) below
            // cannot overflow; "+IPD,12:" gives length 12 with at on the colon.
            while (at < chunk.received && chunk.bytes[at] >= '0' && chunk.bytes[at] <= '9' && digits < 6) {
                length = length * 10 + (chunk.bytes[at] - '0');
                ++at;
                ++digits;
            }
            // With no digits, or a chunk that ends before the colon, scanning goes on one byte
            // later, so a header cut by the chunk's end yields no segment.
            if (digits == 0 || at >= chunk.received || chunk.bytes[at] != ':') {
                ++i;  // no header after all
                continue;
            }
            const int from = at + 1;
            // A payload cut by the chunk's end keeps what came: length 40 with 25 bytes left takes
            // 25, and announced stays 40, so whole() is false.
            const int taken = int(std::min<qint64>(length, chunk.received - from));
            ModemSegment s;
            s.announced = int(length);
            s.payload = QByteArray(reinterpret_cast<const char*>(chunk.bytes + from), taken);
            out.segments << s;
            i = from + taken;
            continue;
        }
        if (startsAt(chunk, i, "+CMT: \"")) {
            // "+CMT: \"<sender>\",,\"<time>\"\r\n<text>\r\n"
            QByteArray number;
            for (int k = i + 7; k < chunk.received && chunk.bytes[k] != '"' && number.size() < 20; ++k)
                number += char(chunk.bytes[k]);
            const int header = lineEnd(chunk, i);
            // The SMS runs to the end of the line after its header; with no newline it runs to the
            // last received byte.
            const int end = lineEnd(chunk, header);
            ModemSms sms;
            sms.sender = phone::normalise(QString::fromLatin1(number)).digits;
            sms.text = QByteArray(reinterpret_cast<const char*>(chunk.bytes + i), end - i);
            out.sms << sms;
            i = end;
            continue;
        }
        ++i;
    }
    return out;
}

void appendToChunk(Chunk& chunk, const QByteArray& bytes)
{
    // Zero or less when the chunk is full or bytes is empty; bytes past the buffer are not copied.
    const int n = std::min<int>(int(bytes.size()), Chunk::Size - chunk.received);
    if (n <= 0)
        return;
    std::memcpy(chunk.bytes + chunk.received, bytes.constData(), std::size_t(n));
    chunk.received += n;
}
