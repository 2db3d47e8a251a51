#pragma once
// A main window wired to an in-memory serial line, scripted dialogs, a fake
// clock and a settings file in a temporary folder. Tests step the
// receive framing by calling the handlers directly: no real timers, no
// real modal windows.

#include "about_box.h"
#include "eliding_label.h"
#include "engine/engine_inside.h"
#include "firmware_page.h"
#include "fleet_page.h"
#include "main_window.h"
#include "settings_page.h"
#include "guard_page.h"
#include "numbers_page.h"
#include "pulse_dialog.h"
#include "engine/serial/memory_backend.h"
#include "engine/values/conf_block.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QDialog;

// Answers every modal window of the seam from a script and records it.
struct FakeDialogs : Dialogs {
    QString nextOpenFile;           // answer to the next open dialog ("" = cancel)
    QString nextSaveFile;           // answer to the next save dialog ("" = cancel)
    QString nextFolder;             // answer to the next folder chooser ("" = cancel)
    QStringList folderStarts;       // where each folder chooser opened, in order
    QStringList errors;             // texts of the standard error display
    QStringList messages;           // texts of message boxes
    QList<QDialog*> shownModal;     // dialogs shown modally, in order
    QStringList questions;          // texts of questions asked, in order
    QList<bool> answers;            // answers to the next questions (true "Да"); none left: "Нет"
    // Boxes over a list of lines: their text, lines and two buttons, in order.
    // They take their answers from `answers` too (true: the first button).
    struct ListBox {
        QString text;
        QStringList lines;
        QString goOn, stop;
    };
    QList<ListBox> listBoxes;
    QString lastFilter;
    int lastFilterIndex = 0;
    QString lastFileName;
    std::function<void(QDialog*)> onShowModal;  // runs "inside" the modal dialog

    QString openFileName(QWidget*, const QString& filter, int filterIndex, const QString& fileName) override;
    QString saveFileName(QWidget*, const QString& filter, const QString& fileName) override;
    QString existingFolder(QWidget*, const QString& caption, const QString& start) override;
    void message(QWidget*, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString& text) override;
    bool chooseOverList(QWidget*, const QString& text, const QStringList& lines, const QString& goOn,
                        const QString& stop) override;
    void error(QWidget*, const QString& text) override { errors << text; }
    void showModal(QDialog* dialog) override;
};

struct FixtureOptions {
    QStringList ports{QStringLiteral("COM1")};  // what the port enumeration finds at start-up
    QString settingsText;                       // content of "Сonfig.ini" before start (Windows-1251 bytes via toWire); empty: no file
    bool withSettingsFile = false;
    bool settingsFifo = false;                  // a FIFO nobody writes to in place of "Сonfig.ini"
    // Use the real serial port (QSerialPort) instead of the in-memory line,
    // for end-to-end tests against the simulator's pseudo-terminal. line()
    // must not be used then.
    bool realSerial = false;
    // The window has had its first paint, so the rest of start-up has run
    // (the port list filled), as a moment after the program starts. False:
    // the window is only constructed, never shown.
    bool painted = true;
};

class FormFixture {
public:
    explicit FormFixture(FixtureOptions options = {});
    ~FormFixture();

    TForm1& form() { return *form_; }
    TForm1* operator->() { return form_.get(); }
    // The window's engine, from the inside: tests look at its state directly.
    EngineCore& engine() { return EngineInsideForTests::of(form_->engine()); }
    MemoryBackend& line() { Q_ASSERT(line_); return *line_; }
    FakeDialogs& dialogs() { return *dialogs_; }
    TForm3& pulseDialog() { return *form3_; }
    TForm2& aboutBox() { return *form2_; }
    // A control of the window by its object name (nullptr when it is not
    // made yet, as the sites page's before its first showing).
    template <class W>
    W* widget(const char* name) const
    {
        return form_->findChild<W*>(QString::fromLatin1(name));
    }
    QString settingsPath() const { return settingsPath_; }

    QStringList ports;              // what the port enumeration finds now: plug and unplug here
    int enumerations = 0;           // how many times the window enumerated the ports
    std::function<void()> onEnumerate;  // runs at each enumeration
    qint64 clockMs = 0;             // the window's clock for its time-outs and pauses

    // Moves the clock forward by ms and lets the time-outs and the pause
    // between writes that ran out act.
    void advance(qint64 ms);
    // Moves the clock to the end of each pause between writes until none is
    // under way: the writes queued behind them go out.
    void passPauses();

    // Runs the 20 ms timer handler n times.
    void ticks(int n);
    // Bytes arrive as one burst; the gap timer then runs until the pass has
    // run (four ticks) and one more tick, so the framing is back at rest.
    void deliver(const QByteArray& bytes);
    // Opens the port as the polling timer would (first tick of Timer_sys).
    void openPort();
    // The log's lines, the product title first.
    QStringList logLines() const;
    // Lines added to the log since the last call of takeLog().
    QStringList takeLog();
    // Writes since the last call of takeWrites(), each write separately.
    QList<QByteArray> takeWrites();

private:
    QTemporaryDir dir_;
    QString settingsPath_;
    MemoryBackend* line_ = nullptr;
    FakeDialogs* dialogs_ = nullptr;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    int logSeen_ = 0;
};

// The guard page's configuration block changed in place, as a read or a file
// would change it: one byte, or a field of size bytes.
inline void setBlockByte(FormFixture& f, std::size_t at, std::uint8_t value)
{
    ConfBlock block = f->guardPage().block();
    block[at] = value;
    f->guardPage().setBlock(block);
}

inline void putBlock(FormFixture& f, std::size_t at, int size, std::uint32_t value)
{
    ConfBlock block = f->guardPage().block();
    conf::put(block.data(), at, size, value);
    f->guardPage().setBlock(block);
}
