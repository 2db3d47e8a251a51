#pragma once
// An engine with the simulated key on its line, already connected (on the
// cable, or through the modem's server), for the tests of the jobs; and a
// way to run a job to its end on the fake clock.

#include "support/engine_fixture.h"
#include "support/sim_line.h"

#include "engine/ops/key_operation.h"

#include <QStringList>

#include <memory>

struct OpsWorld {
    // modem: the key behind a modem whose server is up and the key connected.
    explicit OpsWorld(bool modem, sim::Options options = {});

    EngineFixture f;
    std::unique_ptr<SimLine> line;
    bool modem;

    sim::DeviceCore& key() { return *line->key(); }
    // Runs the job until it ends (false when maxMs passed first).
    bool run(ops::KeyOperation& op, qint64 maxMs = 300000);
    // The log lines since the last call.
    QStringList takeLog() { return f.takeLog(); }
    // What the key's list holds, as "number/apartment" texts.
    QStringList keyList();
};

// A number as the key stores it ("9161234567") and as the configurator
// shows it ("89161234567").
QString shown(const sim::DeviceCore::Number& n);

// The outcome's name, for messages of failing checks.
const char* outcomeName(ops::Outcome outcome);

// Checks a finished job's outcome; a failure names the outcome and the job's texts.
#define CHECK_OUTCOME(op, expected)                                                                     \
    QVERIFY2((op).result().outcome == (expected),                                                       \
             qPrintable(QStringLiteral("outcome %1, texts %2")                                          \
                            .arg(QLatin1String(outcomeName((op).result().outcome)),                     \
                                 (op).result().texts.join(QStringLiteral(" | ")))))
