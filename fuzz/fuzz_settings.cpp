// Fuzzes the settings file: each input is the whole of "Сonfig.ini", read as
// the program reads it at start-up, through the engine (which also sets the
// port's rate and the operators' APN texts from it).
//
// Checked for every input:
//   - the engine holds what the read returned, and the port runs at the
//     rate read when the rate list has it;
//   - saving what was read and reading the file again gives the same five
//     settings (unless the port's text holds a byte that Windows-1251 does
//     not define: a save writes that as "?");
//   - a second save of what the first one wrote leaves the file byte for
//     byte as it was, so the file does not change from one start to the next.

#include "fuzz_check.h"

#include "engine/engine_inside.h"
#include "engine/serial/memory_backend.h"
#include "engine/values/rates.h"
#include "engine/files/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
struct Harness {
    int argc = 1;
    char name[16] = "fuzz_settings";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    // Each input is written and saved twice: in memory when the system has a
    // memory file system, since a save waits for the disk.
    QTemporaryDir dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                          ? QStringLiteral("/dev/shm/fuzz_settings-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/fuzz_settings-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("Сonfig.ini"));
    SilentReport report;
    std::unique_ptr<KeyEngine> engine;

    Harness()
    {
        EngineServices services;
        services.serial = std::make_unique<MemoryBackend>();
        services.listPorts = [] { return QStringList{QStringLiteral("COM1")}; };
        services.clock = [] { return qint64(0); };
        engine = std::make_unique<KeyEngine>(std::move(services), report);
    }
};

Harness& harness()
{
    static Harness* h = new Harness;  // lives for the whole run
    return *h;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    require(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
            "the fuzzer can write its settings file", path);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    require(f.open(QIODevice::ReadOnly), "the fuzzer can read its settings file", path);
    return f.readAll();
}

QString shown(const StoredSettings& s)
{
    return QStringLiteral("port=\"%1\" rate=%2 modem=%3 device=%4 server=%5")
        .arg(s.port)
        .arg(s.baudIndex)
        .arg(s.modemOperator)
        .arg(s.deviceOperator)
        .arg(s.serverPort);
}

bool same(const StoredSettings& a, const StoredSettings& b)
{
    return a.port == b.port && a.baudIndex == b.baudIndex && a.modemOperator == b.modemOperator
        && a.deviceOperator == b.deviceOperator && a.serverPort == b.serverPort;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness();
    // The harness is never destroyed; its folder goes when the run ends.
    std::atexit([] { harness().dir.remove(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Harness& h = harness();
    EngineCore& e = EngineInsideForTests::of(*h.engine);
    writeFile(h.path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    // The port's rate before the file is read: the file's rate replaces it
    // only when the rate list has that rate.
    constexpr int kBefore = 3;
    e.Comm_port->SetBaudRate(kBefore);
    const StoredSettings s = e.Load_settings(h.path);

    require(e.Port_name == s.port, "the engine holds the port read", shown(s));
    require(e.Modem().serverPort() == s.serverPort, "the engine holds the server port read", shown(s));
    require(e.Baud_index == s.baudIndex, "the engine holds the rate read", shown(s));
    const bool listed = s.baudIndex < std::int32_t(kRates.size());
    require(e.Comm_port->BaudRate() == (listed ? s.baudIndex : kBefore),
            "the port runs at the rate read when the list has it", shown(s));

    writeSettingsFile(h.path, s);
    const QByteArray saved = readFile(h.path);
    const StoredSettings again = readSettingsFile(h.path);
    if (!s.port.contains(QChar(0xFFFD)))
        require(same(again, s), "saving the settings read keeps them",
                shown(s) + QStringLiteral("\nread back: ") + shown(again));

    writeSettingsFile(h.path, again);
    require(readFile(h.path) == saved, "a second save leaves the file as the first wrote it",
            QString::fromLatin1(saved.toPercentEncoding(" =[]\r\n")));
    return 0;
}
