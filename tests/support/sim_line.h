#pragma once
// The simulator's models played in-process on an engine fixture's in-memory
// line: the key on the cable, a modem with the key behind it, or the
// bootloader. Time is the fixture's fake clock, moved in 20 ms steps; each of
// the model's answers reaches the engine as a chunk of its own. Faults are
// scripted by what the engine writes: answers that get lost, a port that
// vanishes after a given command.

#include "support/engine_fixture.h"

#include "device_core.h"
#include "options.h"
#include "role.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>

class SimLine {
public:
    SimLine(EngineFixture& fixture, const sim::Options& options);
    // The same on any engine on an in-memory line whose time-outs read
    // clockMs (a window's fixture).
    SimLine(EngineCore& engine, MemoryBackend& line, qint64& clockMs, const sim::Options& options);
    ~SimLine();

    sim::Role& role() { return *role_; }
    // The key behind the line (none for the bootloader).
    sim::DeviceCore* key();
    // The key of the modem's fleet with this SIM number (null for none).
    sim::DeviceCore* key(const QByteArray& sim);

    // The answer to each of the next `times` writes that contain `word` is
    // lost (the first answer the key gives after such a write).
    void loseAnswersTo(const QByteArray& word, int times = 1);
    // The port vanishes right after the next write that contains `word`.
    void unplugAfter(const QByteArray& word);
    // Each number-list frame (numbered from 1 in the order sent) passes
    // through this on its way to the engine: damage on the line.
    std::function<QByteArray(const QByteArray& frame, int index)> alterFrame;
    // Each of the engine's writes passes through this on its way to the far
    // end: damage on the line towards the key.
    std::function<QByteArray(const QByteArray& write)> alterWrite;

    // Steps the clock until done() holds; false when maxMs passed first.
    bool runUntil(const std::function<bool()>& done, qint64 maxMs = 120000);
    // Steps the clock by ms.
    void run(qint64 ms);

    // The engine's writes since the last call, each separately (the fixture's).
    QList<QByteArray> takeWrites();

    static constexpr int kStepMs = 20;

private:
    void written(const QByteArray& bytes);
    void step();

    EngineCore& engine_;
    MemoryBackend& line_;
    qint64& clockMs_;
    std::unique_ptr<sim::Role> role_;
    QList<QByteArray> bursts_;
    QList<QPair<QByteArray, int>> lose_;
    QByteArray unplugWord_;
    bool unplugDue_ = false;
    bool loseNext_ = false;
    int frames_ = 0;
};
