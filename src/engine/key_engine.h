#pragma once
// KeyEngine: the one way into the engine for a front-end (the window, the
// command-line tool). It talks to the key, the modem and the bootloader
// through its core (engine_core.h), which no front-end sees: no timer, no
// port and no field of the shared state is reachable from here. What the
// user does goes in as a call with its values as arguments; the work on the
// key runs as jobs (ops/), started with this engine; what follows comes out
// once: facts the key sent as the jobs' results and the engine's events
// (key_events.h), everything else a screen shows through EngineReport.
//
// The path of one click, "Добавить" in the window:
//   NumbersPage::AddClick reads Number_ab and Kv, and runs ops::CommandOp
//   (KeyCommand::add) with the password in its box;
//   the job calls the core's Add_number(password, number, apartment), which
//   writes "ADD 9973 891612345677\r" (or its modem form) to the port;
//   the key's "ADD" arrives, the receive framing runs the analysis pass, the
//   reply-word row logs "Номер добавлен" (EngineReport) and emits
//   KeyEvents::replyWord;
//   after the pass the job settles and emits finished(Done);
//   the window, in the job's end, puts the row into the list.

#include "engine/engine_report.h"
#include "engine/key_events.h"
#include "engine/link/link_state.h"
#include "engine/serial/serial_backend.h"
#include "engine/files/settings_file.h"
#include "engine/timeouts.h"
#include "engine/values/factory.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EngineCore;
class KeySession;
struct EngineInsideForTests;

// What the engine needs from outside; tests replace each part.
struct EngineServices {
    std::unique_ptr<SerialBackend> serial;     // default: the real serial port
    // Port enumeration; default: the ports that open exclusively.
    std::function<QStringList()> listPorts;
    // Monotonic milliseconds for the time-outs; default: a steady clock.
    std::function<qint64()> clock;
};

// What a link through the modem is made with, taken as the user gave it
// when Connect starts: the key's own telephone number (the call-in SMS goes
// there), the key's password (the SMS carries it) and the modem's server
// port. The bring-up keeps its copy; a box edited meanwhile changes nothing.
struct LinkSettings {
    QString deviceNumber = QStringLiteral("00000000000");
    QString password = factory::kPasswordText;
    QString serverPort = factory::kServerPortText;
    int callWaitMs = kKeyCallMs;  // how long the key's call-in is awaited after its SMS
};

class KeyEngine {
public:
    KeyEngine(EngineServices services, EngineReport& report);
    ~KeyEngine();
    KeyEngine(const KeyEngine&) = delete;
    KeyEngine& operator=(const KeyEngine&) = delete;

    EngineReport& report();
    // What the engine recognised, as typed events (a rejected frame's count,
    // the key ready or gone); the jobs listen to the same.
    KeyEvents* events();

    // ---------------------------------------------------------------- start-up
    // Reads the settings file into the engine (port, rate, operators, server
    // port) and returns what it read.
    StoredSettings Load_settings(const QString& path);
    // The port names to offer: those in `offered` stay while the system lists
    // them, and so does the port held open.
    QStringList Find_Ports(QStringList offered = {});
    // Starts the receive and polling timers (the end of start-up).
    void Start();

    // ---------------------------------------------------------------- what the user chose
    void Select_port(const QString& name);    // chosen or typed: the port is opened anew by the polling
    void Use_port(const QString& name);       // the port to open, before the polling starts
    void Set_rate(int index);
    void Set_modem_operator(int index);
    void Set_device_operator(int index);
    void Set_debug(bool on);                   // every chunk received also goes to the log
    void Show_firmware_page(bool shown);       // the bootloader is looked for only on that page

    // ---------------------------------------------------------------- the link
    // Connect, Disconnect and the window's goodbye run as jobs (ops/link_ops.h).
    void Send_goodbye();                       // "CONFC", or the modem's three closing commands, unanswered
    void Close_port();
    // Runs action once every byte queued for the port so far has left it
    // (at once when none waits; also when they never will, the port being
    // gone). A program that ends says its last words first: the key's
    // acknowledgement and the goodbye may still wait behind a pause.
    void When_sent(std::function<void()> action);
    void Send_command_text(const QString& text);  // the debug command box

    // ---------------------------------------------------------------- firmware
    // Takes an image file for the next transfer; the text of a message box
    // when the file is refused for what it holds, else "". The transfer runs
    // as a job (ops/firmware_op.h).
    QString Use_image(const QString& path);
    // Ends a transfer under way (logged with reason); nothing when none runs.
    void Stop_programming(const QString& reason);

    // ---------------------------------------------------------------- when
    // Runs a handler under the standard error display (the report's error()).
    void Guard(const std::function<void()>& handler);
    // Runs action once the analysis pass under way is over (at once when none runs).
    void After_pass(std::function<void()> action);
    // Runs action once nothing is held back for the key's "READOK".
    void When_line_free(std::function<void()> action);

    // ---------------------------------------------------------------- what a screen shows
    // The link as one value; events()->linkChanged() says when it changes.
    LinkState linkState() const;
    QString portName() const;
    int baudIndex() const;
    int serverPort() const;
    bool firmwareTransferring() const;
    bool lineHeld() const;        // writes wait for the key's "READOK"

private:
    // The jobs reach the inside through their session (key_session.h);
    // tests and benchmarks through engine_inside.h. A front-end cannot.
    friend class KeySession;
    friend struct EngineInsideForTests;
    std::unique_ptr<EngineCore> core_;
};
