/*
 * Builds a main window for tests with scripted dialogs, an in-memory line unless the real port is
 * asked for, a test-driven clock and a settings file in a temporary folder. The dialog fakes
 * record each call and return answers queued beforehand. The stepping helpers call the engine's
 * timer and deadline handlers directly, and the take helpers return only what appeared since the
 * previous take.
 */
#include "support/form_fixture.h"

#include "engine/serial/text_codec.h"

#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>

#include <sys/stat.h>

QString FakeDialogs::openFileName(QWidget*, const QString& filter, int filterIndex, const QString& fileName)
{
    lastFilter = filter;
    lastFilterIndex = filterIndex;
    lastFileName = fileName;
    // Each answer is used once: exchange hands it out and empties the field, so a second dialog
    // without a new answer gets "", a cancel.
    return std::exchange(nextOpenFile, QString());
}

QString FakeDialogs::saveFileName(QWidget*, const QString& filter, const QString& fileName)
{
    lastFilter = filter;
    // The save dialog takes no filter index, so 1 is recorded for it.
    lastFilterIndex = 1;
    lastFileName = fileName;
    return std::exchange(nextSaveFile, QString());
}

QString FakeDialogs::existingFolder(QWidget*, const QString&, const QString& start)
{
    folderStarts << start;
    return std::exchange(nextFolder, QString());
}

bool FakeDialogs::question(QWidget*, const QString& text)
{
    questions << text;
    // Questions and list boxes draw from the same queue in call order; when it is empty the answer
    // is false.
    return answers.isEmpty() ? false : answers.takeFirst();
}

bool FakeDialogs::chooseOverList(QWidget*, const QString& text, const QStringList& lines, const QString& goOn,
                                 const QString& stop)
{
    listBoxes << ListBox{text, lines, goOn, stop};
    return answers.isEmpty() ? false : answers.takeFirst();
}

void FakeDialogs::showModal(QDialog* dialog)
{
    // Shown and hidden again around the script, so that the dialog's own
    // show handler runs as it would in a real modal loop.
    shownModal << dialog;
    dialog->show();
    if (onShowModal)
        onShowModal(dialog);
    dialog->hide();
}

FormFixture::FormFixture(FixtureOptions options)
{
    settingsPath_ = dir_.path() + QStringLiteral("/Сonfig.ini");
    if (options.settingsFifo)
        ::mkfifo(QFile::encodeName(settingsPath_).constData(), 0600);
    if (options.withSettingsFile || !options.settingsText.isEmpty()) {
        QFile f(settingsPath_);
        if (f.open(QIODevice::WriteOnly))
            f.write(toWire(options.settingsText));
    }
    std::unique_ptr<MemoryBackend> line;
    if (!options.realSerial) {
        line = std::make_unique<MemoryBackend>();
        line->openable = QStringList{QStringLiteral("*")};
        // The raw pointers are taken before the owning pointers are moved into services, after
        // which get() would return null.
        line_ = line.get();
    }
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();

    FormServices services;
    services.serial = std::move(line);
    services.dialogs = std::move(dialogs);
    services.settingsPath = settingsPath_;
    ports = options.ports;
    // Reads ports on every call, so a test that changes ports later sees the change at the next
    // enumeration.
    services.listPorts = [this] {
        ++enumerations;
        if (onEnumerate)
            onEnumerate();
        return ports;
    };
    if (!options.realSerial)  // against the simulator, time-outs run on real time
        services.clock = [this] { return clockMs; };
    form_ = std::make_unique<TForm1>(std::move(services));
    form2_ = std::make_unique<TForm2>(form_.get());
    form3_ = std::make_unique<TForm3>(form_.get());
    form_->setSecondaryWindows(form2_.get(), form3_.get());
    if (options.painted)
        form_->FormPainted();
    // Lines already in the log at start-up count as seen, so the first takeLog returns only newer
    // ones.
    logSeen_ = logLines().size();
}

FormFixture::~FormFixture()
{
    // The secondary windows are set back to null before they are destroyed, and destroyed before
    // the main window they were built from.
    form_->setSecondaryWindows(nullptr, nullptr);
    form3_.reset();
    form2_.reset();
    form_.reset();
}

void FormFixture::ticks(int n)
{
    for (int i = 0; i < n; ++i)
        EngineInsideForTests::of(form_->engine()).Framing->TimerTimer();
}

void FormFixture::advance(qint64 ms)
{
    clockMs += ms;
    EngineInsideForTests::of(form_->engine()).Check_deadlines();
}

void FormFixture::passPauses()
{
    // The step is at least 1 ms, so the clock moves even when the time left reads 0; 35 ms left
    // advances it by 35.
    while (engine().Tx->pausing())
        advance(std::max<qint64>(1, engine().Tx->pauseLeftMs()));
}

void FormFixture::deliver(const QByteArray& bytes)
{
    line().receive(bytes);
    ticks(5);
}

void FormFixture::openPort()
{
    EngineInsideForTests::of(form_->engine()).Watcher->Timer_sysTimer();
}

QStringList FormFixture::logLines() const
{
    return widget<QPlainTextEdit>("Log")->toPlainText().split(QLatin1Char('\n'));
}

QStringList FormFixture::takeLog()
{
    const QStringList all = logLines();
    const QStringList fresh = all.mid(logSeen_);
    logSeen_ = all.size();
    return fresh;
}

QList<QByteArray> FormFixture::takeWrites()
{
    QList<QByteArray> w = line().writes;
    line().writes.clear();
    return w;
}
