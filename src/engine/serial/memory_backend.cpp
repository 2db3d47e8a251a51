/*
 * Simulates a serial line in memory. Received bytes queue in input until they are read, and each
 * write is stored, optionally timed and passed to onWrite. Test flags make opens fail or throw,
 * writes fail or stop short, and reads stall.
 */
#include "engine/serial/memory_backend.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

QByteArray MemoryBackend::written() const
{
    QByteArray all;
    for (const QByteArray& w : writes)
        all += w;
    return all;
}

void MemoryBackend::receive(const QByteArray& bytes)
{
    if (!open_)
        return;
    input += bytes;
    // The count is all bytes waiting: two receives of 3 and 4 bytes with no read between announce
    // 3, then 7.
    if (rxChar && !input.isEmpty())
        rxChar(std::uint32_t(input.size()));
}

void MemoryBackend::announce(std::uint32_t count)
{
    if (rxChar)
        rxChar(count);
}

void MemoryBackend::unplug()
{
    if (!open_)
        return;
    open_ = false;
    input.clear();
    if (gone)
        gone(QStringLiteral("the device was removed"));
}

bool MemoryBackend::open(const QString& name, std::int32_t b)
{
    if (open_)
        return true;
    lastFailure_ = OpenFailure::None;
    // A name opens when it is listed or when "*" is listed; otherwise the configured failure is
    // kept for lastOpenFailure.
    if (!openable.contains(name) && !openable.contains(QStringLiteral("*"))) {
        lastFailure_ = failure;
        return false;
    }
    // Throws before open_ is set, so the port stays closed.
    if (!refuseSettings.isEmpty())
        throw std::runtime_error(refuseSettings.toStdString());
    open_ = true;
    openedName = name;
    baud = b;
    ++openCount;
    input.clear();
    return true;
}

void MemoryBackend::close()
{
    open_ = false;
    input.clear();
}

std::int64_t MemoryBackend::write(const char* data, std::int64_t len)
{
    if (!open_ || failWrites)
        return -1;
    // With writeLimit 4, a 10-byte write records 4 bytes and returns 4.
    const std::int64_t n = writeLimit >= 0 ? std::min(len, writeLimit) : len;
    const QByteArray bytes(data, qsizetype(n));
    writes.append(bytes);
    if (clock)
        writeTimes.append(clock());
    if (onWrite)
        onWrite(bytes);
    return n;
}

std::int64_t MemoryBackend::read(char* data, std::int64_t maxLen)
{
    if (!open_)
        return -1;
    if (stallReads)
        return 0;
    const std::int64_t n = std::min<std::int64_t>(maxLen, input.size());
    std::memcpy(data, input.constData(), std::size_t(n));
    input.remove(0, qsizetype(n));
    return n;
}

void MemoryBackend::purgeInput()
{
    ++purgeCount;
    input.clear();
}
