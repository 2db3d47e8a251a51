// The window's batches of the soak run: the main window, headless, on the
// real serial port, finds the key by its own polling; then its "Записать
// список в ключ" (the list on screen made the key's) or its "Сохранить копию
// ключа..." runs as a user would start it, every question answered "Да".
// Output lines as the engine's batches print them (see soak_child.cpp); a
// backup's numbers are those of the file the window wrote.

#include "soak_child.h"

#include "dialogs.h"
#include "engine/files/backup_file.h"
#include "engine/ops/key_operation.h"
#include "numbers_page.h"
#include "startup.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using soak::out;

constexpr int kFindKeyMs = 15000;  // the window's polling finds the key within this

// Answers every box as a user who wants the job done; messages go to stdout.
class YesDialogs : public Dialogs {
public:
    explicit YesDialogs(QString saveAs)
        : saveAs_(std::move(saveAs))
    {
    }
    QString openFileName(QWidget*, const QString&, int, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&) override { return saveAs_; }
    void message(QWidget*, const QString& text) override { out("LOG message: " + text.toUtf8().replace('\n', " | ")); }
    bool question(QWidget*, const QString&) override { return true; }
    bool chooseOverList(QWidget*, const QString&, const QStringList&, const QString&, const QString&) override
    {
        return true;
    }
    void error(QWidget*, const QString& text) override { out("LOG error: " + text.toUtf8()); }
    void showModal(QDialog*) override {}

private:
    QString saveAs_;
};

void end()
{
    out("END");
    QCoreApplication::exit(0);
}

} // namespace

namespace soak {

int runWindowChild(const ChildJob& job)
{
    QTemporaryDir dir;
    const QString settings = settingsFile(dir, job.port);
    if (settings.isEmpty())
        return 3;
    const QString backupPath = dir.filePath(QStringLiteral("key.json"));
    FormServices services;
    services.dialogs = std::make_unique<YesDialogs>(backupPath);
    services.settingsPath = settings;
    services.listPorts = [port = job.port] { return QStringList{port}; };
    MainWindows windows(std::move(services));
    TForm1& form = windows.form;
    form.show();

    const bool sync = job.kind == ChildJob::Kind::WindowSync;
    const char* step = sync ? "sync" : "backup";
    const QDeadlineTimer findBy(kFindKeyMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!form.engine().linkState().keyReady) {
            if (findBy.hasExpired()) {
                poll.stop();
                out("STEP connect " + QByteArray::number(int(ops::Outcome::NoAnswer)));
                end();
            }
            return;
        }
        if (form.Operation_running())  // the job is under way
            return;
        poll.stop();
        out("STEP connect 0");
        if (sync) {
            form.numbersPage().showList(job.numbers, ListSource::File, QStringLiteral("soak.csv"));
            form.findChild<QAction*>(QStringLiteral("Write_list"))->trigger();
        } else {
            form.findChild<QAction*>(QStringLiteral("Save_backup"))->trigger();
        }
        auto* op = form.findChild<ops::KeyOperation*>();
        if (!op || !op->isRunning()) {
            out(QByteArray("STEP ") + step + ' ' + QByteArray::number(int(ops::Outcome::BadInput)));
            end();
            return;
        }
        QObject::connect(op, &ops::KeyOperation::finished, &form, [step, sync, backupPath](const ops::Result& r) {
            out(QByteArray("STEP ") + step + ' ' + QByteArray::number(int(r.outcome)));
            if (!sync && r.outcome == ops::Outcome::Done) {
                const backup::ReadResult saved = backup::read(backupPath);
                for (const KeyNumber& n : saved.backup.numbers)
                    out("NUMBER " + n.number.toLatin1() + ' ' + QByteArray::number(n.apartment));
            }
            // The window's own end of the job (its log and message) first.
            QTimer::singleShot(0, [] { end(); });
        });
    });
    poll.start(50);
    return QApplication::exec();
}

} // namespace soak
