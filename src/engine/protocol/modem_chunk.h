#pragma once
// Through the modem the line carries the modem's own answers and notices, its
// echo of what the configurator wrote (a modem that reset, or one that echoes
// the data after "AT+CIPSEND", echoes "DEL...", "ERASE", "CONFR..."), and
// what the key itself sent: the payloads of the modem's receive headers
// "+IPD,<n>:" and the SMS it passes on. Only the key's part may answer the
// key's commands: a word found in the echo is our own command, not its reply.

#include "engine/serial/chunk.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ModemSegment {
    QByteArray payload;   // as much of it as the chunk holds
    int announced = 0;    // the length the header gave
    bool whole() const { return payload.size() >= announced; }
};

struct ModemSms {
    QString sender;       // as the key lists numbers ("89161234567"), or the digits given
    QByteArray text;      // its header line and its text, as the modem passed them on
};

struct ModemChunk {
    QList<ModemSegment> segments;  // in the order they came
    QList<ModemSms> sms;
};

// Finds the receive headers and the SMS of a chunk, reading every byte
// through the chunk's bounds. A payload is skipped whole, zero bytes included,
// so a header or an SMS inside the key's data is not taken for the modem's.
ModemChunk splitModemChunk(const Chunk& chunk);

// Appends bytes to a chunk as far as its buffer goes.
void appendToChunk(Chunk& chunk, const QByteArray& bytes);
