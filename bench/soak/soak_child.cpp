// One batch of the soak run in a process of its own: opens the port, finds
// the key and runs one job, printing what the job reported. A crash or a
// hang here is counted by the parent, not fatal to the run.
//
// Output lines (stdout, one flush each, so that the parent sees progress):
//   LOG <text>             the engine's log line
//   STEP <name> <outcome>  a job ended (outcome as ops::Outcome's number)
//   NUMBER <digits> <apt>  a number the list read reported
//   BLOCK <hex>            the block the configuration read reported
//   END                    the batch is over
// Through a modem the batch ends with the server's tear-down, whatever the
// job did, as the command-line tool does.

#include "soak_child.h"

#include "engine/engine_report.h"
#include "engine/key_engine.h"
#include "engine/ops/command_op.h"
#include "engine/ops/firmware_op.h"
#include "engine/ops/key_jobs.h"
#include "engine/ops/link_ops.h"
#include "engine/ops/read_ops.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace soak {

void out(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString settingsFile(const QTemporaryDir& dir, const QString& port)
{
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("[Config]\r\nPort=" + port.toLocal8Bit() + "\r\n") < 0)
        return {};
    return path;
}

} // namespace soak

namespace {

using soak::out;

class PrintReport : public SilentReport {
public:
    void logLine(const QString& text) override { out("LOG " + text.toUtf8()); }
    void message(const QString& text) override { out("LOG message: " + text.toUtf8()); }
    void error(const QString& text) override { out("LOG error: " + text.toUtf8()); }
};

// Runs the jobs one after another; each next one only when the one before is Done.
class Batch : public QObject {
public:
    Batch(KeyEngine& engine, const soak::ChildJob& job)
        : engine_(engine)
        , job_(job)
    {
    }

    void start()
    {
        if (job_.kind == soak::ChildJob::Kind::Firmware) {  // the bootloader answers no probe
            run(new ops::FirmwareOp(engine_, job_.image, 10000, this), "firmware", {});
            return;
        }
        // Through the modem the server calls the simulated key at its number.
        const LinkSettings link{QStringLiteral("89001234567"), QStringLiteral("9973"), QStringLiteral("2020")};
        auto* connect = new ops::ConnectOp(engine_, 10000, job_.modem, link, this);
        run(connect, "connect", [this] { startJob(); });
    }

private:
    void run(ops::KeyOperation* op, const char* name, std::function<void()> next)
    {
        QObject::connect(op, &ops::KeyOperation::finished, this, [this, op, name, next](const ops::Result& r) {
            out(QByteArray("STEP ") + name + ' ' + QByteArray::number(int(r.outcome)));
            emitResults(op);
            op->deleteLater();
            if (r.outcome == ops::Outcome::Done && next)
                next();
            else
                end();
        });
        op->start();
    }

    void emitResults(ops::KeyOperation* op)
    {
        if (auto* read = qobject_cast<ops::ConfirmedReadOp*>(op); read && read->result().outcome == ops::Outcome::Done)
            for (const KeyNumber& n : read->numbers())
                out("NUMBER " + n.number.toLatin1() + ' ' + QByteArray::number(n.apartment));
        if (auto* conf = qobject_cast<ops::ReadConfigOp*>(op); conf && conf->result().outcome == ops::Outcome::Done)
            out("BLOCK " + conf->block().toHex());
    }

    void startJob()
    {
        switch (job_.kind) {
        case soak::ChildJob::Kind::Read:
            run(new ops::ConfirmedReadOp(engine_, std::nullopt, this), "read", {});
            break;
        case soak::ChildJob::Kind::Config:
            run(new ops::CommandOp(engine_, ops::KeyCommand::writeConfig(job_.block), this), "write", [this] {
                run(new ops::ReadConfigOp(engine_, this), "readconf", {});
            });
            break;
        case soak::ChildJob::Kind::Sync:
            run(new ops::SyncOp(engine_, job_.numbers, this), "sync", {});
            break;
        case soak::ChildJob::Kind::Firmware:
        case soak::ChildJob::Kind::WindowSync:
        case soak::ChildJob::Kind::WindowBackup:
            break;
        }
    }

    void end()
    {
        if (job_.modem && !tornDown_) {
            tornDown_ = true;
            auto* unlink = new ops::ModemUnlinkOp(engine_, 10000, this);
            run(unlink, "teardown", [this, unlink] { goodbye(unlink->stoppedServer()); });
            return;
        }
        goodbye(false);
    }

    // As the command-line tool ends: the goodbye's answers and the key's
    // last "READOK" come before the port closes.
    void goodbye(bool answerOwed)
    {
        if (saidGoodbye_) {
            out("END");
            QCoreApplication::exit(0);
            return;
        }
        saidGoodbye_ = true;
        auto* op = new ops::GoodbyeOp(engine_, answerOwed, this);
        QObject::connect(op, &ops::KeyOperation::finished, this, [this, op](const ops::Result&) {
            op->deleteLater();
            goodbye(false);
        });
        op->start();
    }

    KeyEngine& engine_;
    soak::ChildJob job_;
    bool tornDown_ = false;
    bool saidGoodbye_ = false;
};

} // namespace

namespace soak {

int runChild(const ChildJob& job)
{
    QTemporaryDir dir;
    const QString settings = settingsFile(dir, job.port);
    if (settings.isEmpty())
        return 3;
    PrintReport report;
    EngineServices services;
    services.listPorts = [port = job.port] { return QStringList{port}; };
    KeyEngine engine(std::move(services), report);
    engine.Find_Ports();
    engine.Load_settings(settings);
    engine.Start();
    Batch batch(engine, job);
    // Once the loop runs: a batch that ends at once must still end the loop.
    QTimer::singleShot(0, &batch, [&batch] { batch.start(); });
    return QCoreApplication::exec();
}

} // namespace soak
