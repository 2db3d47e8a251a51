#include "engine/protocol/number_frame.h"

#include <cstring>

namespace {
constexpr std::uint8_t kEndMarker = 0x40;  // "@"
constexpr int kRecordSize = 12;
constexpr int kDigits = 10;
constexpr int kShortest = 12;              // L of 11 or less is a text answer, not a frame
} // namespace

NumberFrame parseNumberFrame(const Chunk& chunk)
{
    NumberFrame frame;
    const int header = chunk.find("+IPD");
    if (header < 0)
        return frame;
    frame.start = header;

    // The length starts after "+IPD" and the comma (not tested) and ends at
    // the first byte that is not a digit. Kept modulo 256 while reading, so
    // a long run of digits cannot overflow.
    int length = 0;
    for (int i = header + 5; i < Chunk::Size && chunk.bytes[i] >= '0' && chunk.bytes[i] <= '9'; ++i)
        length = (length * 10 + (chunk.bytes[i] - '0')) % 256;

    if (length < kShortest)
        return frame;

    // The payload starts after the first ":" at or after the header, as far
    // as the chunk text goes.
    const int textEnd = chunk.textLength();
    const void* colon = std::memchr(chunk.bytes + header, ':', std::size_t(textEnd - header));
    const int payload = colon ? int(static_cast<const std::uint8_t*>(colon) - chunk.bytes) + 1 : -1;
    if (payload < 0 || payload + length > Chunk::Size) {
        frame.verdict = NumberFrame::Verdict::Rejected;
        return frame;
    }
    const std::uint8_t* p = chunk.bytes + payload;
    if (p[length - 1] != kEndMarker) {
        frame.verdict = NumberFrame::Verdict::Rejected;
        return frame;
    }

    // The frame carries no checksum: a byte damaged on the way is caught
    // where it breaks the layout. A record's number is ASCII digits up to its
    // first zero byte; such a frame is asked for again rather than listing a
    // number the key does not hold. The kind byte (only "E" means anything)
    // and the bytes after a number's zero byte are the key's own business and
    // are not judged: a key that fills them differently must still be read.
    const int count = (length - 2) / kRecordSize;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* record = p + 1 + kRecordSize * i;
        for (int k = 0; k < kDigits && record[k] != 0; ++k) {
            if (record[k] < '0' || record[k] > '9') {
                frame.verdict = NumberFrame::Verdict::Rejected;
                return frame;
            }
        }
    }

    frame.verdict = NumberFrame::Verdict::Accepted;
    frame.last = p[0] == 'E';
    frame.end = payload + length;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* record = p + 1 + kRecordSize * i;
        const void* zero = std::memchr(record, 0, kDigits);
        const int digits = zero ? int(static_cast<const std::uint8_t*>(zero) - record) : kDigits;
        NumberRecord r;
        r.number = QByteArray("8") + QByteArray(reinterpret_cast<const char*>(record), digits);
        r.apartment = std::uint16_t(record[kDigits] * 256 + record[kDigits + 1]);
        frame.records.append(r);
    }
    return frame;
}
