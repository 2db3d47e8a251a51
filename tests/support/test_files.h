#pragma once
// Small file helpers shared by the tests: a file written whole into a
// temporary folder, and firmware image bytes that differ from block to block.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// Writes bytes to name inside dir and returns its path; a test cannot go on
// without its file, so a failed write ends the run.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Image bytes that differ from block to block, so that a block sent from the
// wrong offset or a stale buffer shows.
inline QByteArray makeImage(int size, int seed = 0)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 131 + seed * 17 + (i >> 7) * 29 + 7) & 0xFF);
    return image;
}
