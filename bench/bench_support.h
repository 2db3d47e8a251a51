#pragma once
// Pieces the benchmarks share: a main window on the in-memory line with no
// timers running, dialogs that answer from a script, and the main function
// that keeps one window alive for all benchmarks of a program.

#include "dialogs.h"
#include "firmware_page.h"
#include "main_window.h"
#include "engine/engine_inside.h"
#include "engine/serial/memory_backend.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// Answers the open dialog with a chosen file; message boxes are not shown,
// errors are printed.
struct ScriptedDialogs : Dialogs {
    QString file;
    QString openFileName(QWidget*, const QString&, int, const QString&) override { return file; }
    void message(QWidget*, const QString&) override {}
    void error(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

// A window whose port "COM1" is open on the in-memory line; the program's
// timers are stopped, so the benchmark drives every tick itself.
inline std::unique_ptr<TForm1> benchWindow(MemoryBackend*& line, std::unique_ptr<Dialogs> dialogs = nullptr)
{
    auto backend = std::make_unique<MemoryBackend>();
    backend->openable = {QStringLiteral("*")};
    line = backend.get();
    FormServices s;
    s.serial = std::move(backend);
    if (dialogs)
        s.dialogs = std::move(dialogs);
    s.settingsPath = QStringLiteral("/nonexistent/bench.ini");
    s.listPorts = [] { return QStringList(); };
    auto form = std::make_unique<TForm1>(std::move(s));
    EngineInsideForTests::of(form->engine()).Framing->findChild<QTimer*>(QStringLiteral("Timer"))->stop();
    EngineInsideForTests::of(form->engine()).Watcher->stopPolling();
    EngineInsideForTests::of(form->engine()).Open_port(QStringLiteral("COM1"));
    return form;
}

// Runs the registered benchmarks with one fixture made after the
// application and gone before it.
template <class Fixture>
int runBenchmarks(int argc, char** argv, std::unique_ptr<Fixture>& fixture)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixture = std::make_unique<Fixture>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fixture.reset();
    benchmark::Shutdown();
    return 0;
}
