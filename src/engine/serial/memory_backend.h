#pragma once
// An in-memory serial line for tests: it records every write separately,
// lets a test deliver received bytes and announce counts, and can fail
// writes, stall reads or pull the plug.

#include "engine/serial/comm.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class MemoryBackend : public SerialBackend {
public:
    // --- what the test sets up ---
    QStringList openable{QStringLiteral("COM1")};  // names that open; "*" opens any
    QString refuseSettings;       // when set, an open throws this text after opening
    bool failWrites = false;      // writes return -1
    std::int64_t writeLimit = -1; // a stalled line: writes take at most this many bytes
    bool stallReads = false;      // reads return nothing although bytes wait
    OpenFailure failure = OpenFailure::NotFound;  // reported for a name that does not open
    // Called after each write with its bytes: a scripted peer can answer here.
    std::function<void(const QByteArray&)> onWrite;
    // When set, the time of each write is recorded in writeTimes.
    std::function<qint64()> clock;

    // --- what the test inspects ---
    QList<QByteArray> writes;     // one entry per write, in order
    QList<qint64> writeTimes;     // the clock at each write (with a clock set)
    QString openedName;
    std::int32_t baud = 0;
    int openCount = 0;
    int purgeCount = 0;
    QByteArray input;             // bytes waiting to be read

    QByteArray written() const;   // all writes joined
    void clearWrites() { writes.clear(); writeTimes.clear(); }

    // Bytes arrive: they wait in the input queue and the receive event is
    // raised with the count waiting (as a real driver does).
    void receive(const QByteArray& bytes);
    // Raise the receive event with an arbitrary count (over-announcing).
    void announce(std::uint32_t count);
    // The port disappears while open.
    void unplug();

    // SerialBackend
    bool open(const QString& name, std::int32_t baud) override;
    void close() override;
    bool isOpen() const override { return open_; }
    std::int64_t write(const char* data, std::int64_t len) override;
    std::int64_t read(char* data, std::int64_t maxLen) override;
    void purgeInput() override;
    void setBaud(std::int32_t b) override { baud = b; }
    OpenFailure lastOpenFailure() const override { return lastFailure_; }

private:
    bool open_ = false;
    OpenFailure lastFailure_ = OpenFailure::None;
};
