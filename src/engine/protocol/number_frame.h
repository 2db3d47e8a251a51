#pragma once
// The key's number list travels in frames inside the modem's receive header:
// "+IPD", a comma, the payload length L in decimal, ":", then L payload bytes:
//   byte 0            frame kind, "E" on the last frame of the list
//   1 + 12*i, 10 B    record i: number digits without the leading "8"; a zero byte ends them early
//   11 + 12*i, 2 B    record i: apartment number, high byte first
//   L - 1             end marker "@"
// L counts modulo 256 (one byte on the key's side), so a frame holds at most
// 21 records. Only the first "+IPD" of a chunk is looked at.

#include "engine/serial/chunk.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

struct NumberRecord {
    QByteArray number;        // "8" and up to ten digits, as received
    std::uint16_t apartment;
};

struct NumberFrame {
    enum class Verdict {
        None,      // no frame here: no "+IPD", or L of 11 or less (a short text answer)
        Rejected,  // a frame that does not end in the marker, or that cannot be located,
                   // or whose kind or numbers are no kind or digits (damaged on the way)
        Accepted,
    };
    Verdict verdict = Verdict::None;
    bool last = false;                 // kind "E": the list is complete
    int start = -1;                    // offset of its "+IPD" in the chunk, when there is one
    int end = -1;                      // offset just past its payload (accepted frames)
    QList<NumberRecord> records;
};

// Judges the first "+IPD" frame of a chunk. Every byte is read through the
// chunk's bounds: a frame whose colon is missing from the chunk text, or whose
// payload would run past the chunk buffer, is rejected, never read.
NumberFrame parseNumberFrame(const Chunk& chunk);
