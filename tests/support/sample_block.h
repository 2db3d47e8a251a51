#pragma once
// The configuration block the protocol tests send and expect back.

#include <QByteArray>

// A 60-byte block with zero bytes and every byte value class in it.
inline QByteArray sampleBlock()
{
    QByteArray b(60, '\0');
    for (int i = 0; i < 60; ++i)
        b[i] = char(i * 37 + 11);
    b[3] = '\0';
    return b;
}
