#pragma once
// The simulator's models played in-process on an engine fixture's in-memory
// line: the key on the cable, a modem with the key behind it, or the
// bootloader. Time is the fixture's fake clock, moved in 20 ms steps; each of
// the model's answers reaches the engine as a chunk of its own. Faults are
// scripted by what the engine writes: answers that get lost, a port that
// vanishes after a given command; or, for any fault at all, by the hooks
// that every answer and every write of the engine pass through.

#include "support/engine_fixture.h"

#include "device_core.h"
#include "options.h"
#include "role.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <map>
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
    // One piece of an answer on the line: `delayMs` after the answer was due
    // (0: at once, with the pieces before it), whatever the line is doing then.
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
    };
    // Each answer passes through this on its way to the engine (after
    // alterFrame): the pieces go out instead; none, and the answer is lost.
    std::function<QList<Piece>(const QByteArray& answer)> alterAnswer;
    // Each write of the engine passes through this before the far end hears
    // it: what it returns is heard instead (nothing: the write is lost).
    std::function<QByteArray(const QByteArray& write)> alterWrite;
    // The far end's answers to one write (or to its own time), before they
    // are queued for the line: they may be changed, or the far end's state.
    std::function<void(QList<QByteArray>& answers)> onAnswers;
    // An answer from the far end, queued behind those waiting.
    void answer(const QByteArray& bytes) { bursts_ << bytes; }
    // Bytes that reach the engine at atMs on the clock, whatever the line is
    // doing then (on a port that is closed they are lost).
    void inject(const QByteArray& bytes, qint64 atMs);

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
    std::multimap<qint64, QByteArray> timed_;  // bytes due at a time of the clock, in order
    QList<QPair<QByteArray, int>> lose_;
    QByteArray unplugWord_;
    bool unplugDue_ = false;
    bool loseNext_ = false;
    int frames_ = 0;
};
