#pragma once
// Texts on the wire and in files are single-byte Windows-1251; texts on screen
// are QString. These two functions are the only crossing between them.
// A character that Windows-1251 cannot hold is sent as "?".

#include <QByteArray>
#include <QString>

QByteArray toWire(const QString& text);
QString fromWire(const char* bytes, qsizetype length);
QString fromWire(const QByteArray& bytes);
