#pragma once
// EngineCore: everything that talks to the key, the modem and the bootloader,
// behind the facade KeyEngine (key_engine.h). It makes and wires the parts,
// each of which owns its state: the transport (the writes and pauses), the
// receive framing (its 20 ms tick, the after-pass queue), the port watcher
// (polling and the link's flags), the modem server, the list-read tracker,
// the bootloader transfer and the scheduler whose deadlines each part holds;
// the key's commands and replies are pure functions (protocol/key_protocol.h).
// It keeps the shared state the handlers name, the analysis pass's rows and
// the configuration read. The jobs (ops/) meet it through their session
// (key_session.h); nothing here knows a widget. The handlers are defined in
// the folder of their subsystem:
//   serial/    ports, sending, receive framing, the analysis pass
//   link/      polling, connection control, the modem server
//   protocol/  device commands and replies, the list read
//   firmware/  the bootloader transfer
//   files/     reading the settings file (and the other file formats)

#include "engine/engine_report.h"
#include "engine/key_engine.h"
#include "engine/key_events.h"
#include "engine/firmware/bootloader_transfer.h"
#include "engine/link/link_state.h"
#include "engine/link/modem_server.h"
#include "engine/link/port_watcher.h"
#include "engine/protocol/list_read.h"
#include "engine/serial/chunk.h"
#include "engine/serial/comm.h"
#include "engine/serial/receive_framing.h"
#include "engine/serial/transport.h"
#include "engine/files/settings_file.h"
#include "engine/scheduler.h"
#include "engine/shared_state.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
struct NumberFrame;

class EngineCore : public QObject, public SharedState {
    Q_OBJECT
public:
    EngineCore(EngineServices services, EngineReport& report, QObject* parent = nullptr);
    ~EngineCore() override;

    EngineReport& report() { return report_; }

    // ---------------------------------------------------------------- components
    // The time-outs: every part that waits holds deadlines of its own here.
    Scheduler* Deadlines = nullptr;
    QTimer* Timer_deadline = nullptr;  // the scheduler's; runs only while a deadline is armed
    TComm* Comm_port = nullptr;
    // The writes to Comm_port and the pauses between them, queued in time.
    Transport* Tx = nullptr;
    // What the checks recognised, as typed events for jobs (see key_events.h).
    KeyEvents* Events = nullptr;
    // Cuts what the port receives into chunks at the quiet gaps (its 20 ms
    // Timer) and runs the after-pass queue; each chunk goes to Analyse_chunk.
    ReceiveFraming* Framing = nullptr;
    // Opens and probes the port (its 1 s polling timer, Timer_sys) and owns
    // the link's flags; its changed() goes out as Events->linkChanged().
    PortWatcher* Watcher = nullptr;

    // Starts the receive and polling timers (the end of start-up).
    void Start();
    // Runs a handler under the standard error display: an exception ends the
    // handler and goes to the report's error(); the program goes on.
    void Guard(const std::function<void()>& handler);
    // A pause between writes, queued behind the writes before it (the program
    // goes on meanwhile); while writes are held back it is held with them.
    void Pause(int ms);
    // Runs action once the analysis pass under way has run all its rows (and
    // after the actions queued before it), or at once when no pass is
    // running. A job reacting to an event sends its next command from here,
    // so the rest of the pass is not disturbed.
    void After_pass(std::function<void()> action) { Framing->After_pass(std::move(action)); }

    // ---------------------------------------------------------------- time-outs
    // Every wait for the key, the modem or the bootloader is a deadline of
    // the scheduler (Deadlines) held by whoever waits: the jobs, the modem
    // server, the list-read tracker, the bootloader transfer, and the core
    // for the configuration block after "CONFR" (Config_wait).
    qint64 NowMs() const { return clock_(); }
    const Scheduler::Deadline& Config_wait() const { return *configWait_; }
    // The call-in SMS went out and the key's CONNECT is awaited.
    bool awaitingCall() const { return modem_->awaitingCall(); }
    // Timer_deadline's tick (Scheduler::look); it also ends a pause between
    // writes that is over on the clock.
    void Check_deadlines() { Deadlines->look(); }

    // ---------------------------------------------------------------- start-up
    // The port names to offer. The ports in `offered` (the ones offered
    // already) stay while the system lists them, without being opened again;
    // so does the port the engine holds open.
    QStringList Find_Ports(QStringList offered = {});
    // Reads the settings file into the shared state (port, rate, operators,
    // server port) and returns what it read.
    StoredSettings Load_settings(const QString& path);
    // Seeds of the block: pulse 5000 ms, pause 50 ms, one repetition, pulse mode.
    void Seed_conf_block();

    // ---------------------------------------------------------------- serial/
    bool Open_port(const QString& name);
    std::int32_t Send(const void* data, std::int32_t length);
    std::int32_t SendStr(const char* text);
    void Set_rate(int index);                              // the user chose a rate
    void Send_command_text(const QString& text);           // the debug command box
    // The analysis pass: every check, in its order, on a chunk of the framing.
    void Analyse_chunk(const Chunk& chunk);
    void Check_debug_echo(const Chunk& chunk);            // row 30

    // ---------------------------------------------------------------- link/
    // The link's flags as one value (the watcher's).
    LinkState Link_state() const { return Watcher->state(); }
    void Select_port(const QString& name);                 // the user chose or typed a port
    // Brings the link up: on the cable the key is asked for its
    // identification; through the modem the server starts with these settings.
    void Connect(const LinkSettings& settings);
    void Disconnect();
    void Send_goodbye();                                   // first step of closing
    void Comm_portGone(const QString& reason);             // the open port vanished
    // The firmware page is shown (true) or another page (false).
    void Show_firmware_page(bool shown);
    void Check_identification(const Chunk& chunk);        // row 6
    void Check_modem_answer(const Chunk& chunk);          // row 7
    void Check_connection_closed(const Chunk& chunk);     // row 11
    void Check_remote_connected(const Chunk& chunk);      // row 13
    // The modem's server: its steps, its state, the settings of its bring-up.
    ModemServer& Modem() { return *modem_; }
    const ModemServer& Modem() const { return *modem_; }
    // The operator table
    void Set_modem_operator(std::uint8_t index);
    void Set_device_operator(std::uint8_t index);

    // ---------------------------------------------------------------- protocol/
    // Each command takes what it sends as arguments, as the user typed it
    // (a password that is no number throws where a command converts it), and
    // returns whether it went out (not when no key is ready or an argument
    // is refused; the log says why).
    bool Read_config(const QString& password);
    // The 60 bytes go out as given and become Conf_block.
    bool Write_config(const QByteArray& block);
    void Send_conf();
    // deviceNumber: the key's own number; through the modem the APN goes to
    // it by SMS.
    bool Send_APN(const QString& password, const QString& deviceNumber);
    bool Change_password(const QString& password, const QString& newPassword);
    // An empty apartment sends the number alone.
    bool Add_number(const QString& password, const QString& number, const QString& apartment);
    bool Delete_number(const QString& password, const QString& number);
    bool Erase_numbers(const QString& password);
    bool Read_numbers(const QString& password);
    void Check_number_list(const Chunk& chunk);           // row 9
    // The read of the number list under way and the end of the last one.
    ListReadTracker& List_read() { return *list_; }
    const ListReadTracker& List_read() const { return *list_; }
    // Through the modem: the key's own bytes of a chunk. framed gets the
    // payloads of the receive headers, each under a header of its own, with
    // a list frame that the network cut into segments put together again;
    // words gets the same payloads without headers and the SMS from the
    // key's number. Neither gets the modem's answers or its echo.
    void Split_key_stream(const Chunk& raw, Chunk& framed, Chunk& words);

    // ---------------------------------------------------------------- the end of a list read
    // After the acknowledgement of the list's last frame the key still says
    // "READOK". Until it has, or the line has been quiet for a while (1 s on
    // the cable, 3 s through the modem), every write is held back in order,
    // its pauses included: a late "READOK" must never reach the next
    // command's wait and end, say, the next read after its first frame.
    // The transport holds them; the list-read tracker decides when.
    bool Line_held() const { return list_->Line_held(); }
    // Runs action once nothing is held back (at once when nothing is).
    void When_line_free(std::function<void()> action);
    // A read of the list is over without its end (stopped, unanswered):
    // frames that come after it were asked for by nobody.
    void End_list_read();
    void Check_reply_word(const Chunk& chunk, int row);   // rows 12, 14..28
    void Check_config_reply(const Chunk& chunk);          // row 29
    // The configuration read is over (answered, refused, cut short, or the
    // key is gone or silent): no longer waited for; line, when given, is logged.
    void End_config_read(const QString& line = QString());

    // ---------------------------------------------------------------- firmware/
    // The bootloader transfer: the image, the transfer under way, the
    // bootloader's rows of the analysis pass (rows 2 to 5).
    BootloaderTransfer& Boot() { return *boot_; }
    const BootloaderTransfer& Boot() const { return *boot_; }

private:
    void logLine(const QString& text) { report_.logLine(text); }
    // The modem's signal from its "+CSQ: " answer, the number starting at from.
    void logSignal(const Chunk& chunk, int from);

    EngineReport& report_;
    std::function<QStringList()> listPorts_;
    std::function<qint64()> clock_;

    // link/: what the port watcher is given of the engine.
    std::unique_ptr<PortWatcher::Host> watcherHost_;
    void wirePortWatcher();
    // link/: the modem's server, and what it is given of the engine.
    std::unique_ptr<ModemServer::Host> modemHost_;
    std::unique_ptr<ModemServer> modem_;
    void wireModemServer();
    // firmware/: the bootloader transfer, and what it is given of the engine.
    std::unique_ptr<BootloaderTransfer::Host> bootHost_;
    std::unique_ptr<BootloaderTransfer> boot_;
    void wireBootloader();

    // protocol/: the configuration block awaited after "CONFR".
    std::unique_ptr<Scheduler::Deadline> configWait_;

    // protocol/: the list read under way and the end of the last one, and
    // what it is given of the engine.
    std::unique_ptr<ListReadTracker::Host> listHost_;
    std::unique_ptr<ListReadTracker> list_;
    void wireListRead();

    // serial/: what the receive framing is given of the engine.
    std::unique_ptr<ReceiveFraming::Host> framingHost_;
    void wireReceiveFraming();
};
