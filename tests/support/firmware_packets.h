#pragma once
// What the tests of the firmware transfer check in every data packet the
// configurator sends: its block number, the image's bytes, the padding and
// the checksum.

#include <QByteArray>
#include <QString>
#include <QtTest>

// Checks one data packet field by field against the image.
inline void verifyPacket(const QByteArray& packet, const QByteArray& image, int block)
{
    const QString where = QStringLiteral("block %1").arg(block);
    QVERIFY2(packet.size() == 131, qPrintable(where + QStringLiteral(": size %1").arg(packet.size())));
    QCOMPARE(quint8(packet[0]), quint8(block >> 8));
    QCOMPARE(quint8(packet[1]), quint8(block & 0xFF));
    const QByteArray payload = packet.mid(2, 128);
    const QByteArray fromFile = image.mid(block * 128, 128);
    QVERIFY2(payload.left(fromFile.size()) == fromFile, qPrintable(where + QStringLiteral(": payload")));
    QVERIFY2(payload.mid(fromFile.size()) == QByteArray(128 - fromFile.size(), char(0xFF)),
             qPrintable(where + QStringLiteral(": padding")));
    unsigned sum = 0;
    for (char c : payload)
        sum += quint8(c);
    QVERIFY2(quint8(packet[130]) == quint8(sum & 0xFF), qPrintable(where + QStringLiteral(": checksum")));
}
