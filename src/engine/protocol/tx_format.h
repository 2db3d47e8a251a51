#pragma once
// Formatting a command text into a fixed buffer such as Tx_text. Each "%s" of
// the format takes the next argument (a text as it goes on the wire, up to
// its first zero byte); everything else is copied as it stands. The result
// either fits the buffer with its terminating zero or is not written at all,
// so a too-long box text can never run past the buffer.

#include <QByteArray>
#include <QList>

#include <cstddef>

// Returns false, leaving out untouched, when the text would need more than
// size - 1 characters.
bool formatTx(char* out, std::size_t size, const char* format, const QList<QByteArray>& args);

template <std::size_t N>
bool formatTx(char (&out)[N], const char* format, const QList<QByteArray>& args)
{
    return formatTx(out, N, format, args);
}
