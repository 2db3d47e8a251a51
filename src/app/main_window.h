#pragma once
// TForm1: the main window. It holds every control and every handler of the
// configurator; the shared state is its base. Each handler is defined in the
// folder of the subsystem that owns it:
//   app/       window, navigation, debug mode, exit
//   serial/    ports, sending, receive framing, the analysis pass
//   link/      polling, Connect/Disconnect, the modem server sequence
//   settings/  the settings file
//   protocol/  device commands and device replies
//   config/    the configuration block, its files and input rules
//   firmware/  the bootloader transfer

#include "app/dialogs.h"
#include "app/shared_state.h"
#include "serial/chunk.h"
#include "serial/comm.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QIcon;
class QTimer;
class QToolButton;
class QTreeWidget;
class TForm2;
class TForm3;

// What the window needs from outside; tests replace each part.
struct FormServices {
    std::unique_ptr<SerialBackend> serial;     // default: the real serial port
    std::unique_ptr<Dialogs> dialogs;          // default: real modal dialogs
    std::function<void(int ms)> sleep;         // default: a blocking sleep
    QString settingsPath;                      // default: "Сonfig.ini" beside the program
    // Port enumeration: the ports to offer in Port_Box, at start-up and at
    // every refresh of the list. Default: the ports the system lists that
    // open exclusively (enumeratePorts).
    std::function<QStringList()> listPorts;
    // Monotonic milliseconds for the time-outs; default: a steady clock.
    // Tests move it forward by hand and call Check_deadlines().
    std::function<qint64()> clock;
};

class TForm1 : public QMainWindow, public SharedState {
    Q_OBJECT
public:
    explicit TForm1(FormServices services = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The secondary windows, created after the main window (start-up order).
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;

    // ---------------------------------------------------------------- controls
    // Navigation, pages, log and status bar
    QTreeWidget* TreeView = nullptr;
    QStackedWidget* PageControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label7 = nullptr;
    QPlainTextEdit* Log = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanels[3] = {};

    // Menu
    QMenu* N1 = nullptr;
    QMenu* N2 = nullptr;
    QAction* N4 = nullptr;
    QAction* Open_file = nullptr;
    QAction* Save_file = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;

    // Non-visual
    QTimer* Timer = nullptr;
    QTimer* Timer_sys = nullptr;
    QTimer* Timer_deadline = nullptr;  // runs only while a deadline is armed
    QTimer* Timer_ports = nullptr;     // refreshes the port list as adapters come and go
    TComm* Comm_port = nullptr;
    QList<QIcon> ImageList;

    // Page 0: user mode
    QTableWidget* Numbers = nullptr;   // report view: number, apartment
    QLineEdit* Number_ab = nullptr;
    QLineEdit* Kv = nullptr;
    QToolButton* Read_numbers = nullptr;
    QToolButton* Erase_numbers = nullptr;
    QToolButton* Add = nullptr;
    QToolButton* Del = nullptr;
    QLineEdit* Number_device = nullptr;
    QLineEdit* Password = nullptr;
    QToolButton* Connect = nullptr;
    QToolButton* Disconnect = nullptr;

    // Page 1: configuration
    QComboBox* Port_Box = nullptr;
    QComboBox* Rate = nullptr;
    QLineEdit* Serv_port = nullptr;
    QLineEdit* New_pass = nullptr;
    QToolButton* ChPass = nullptr;
    QComboBox* Modem_prov = nullptr;
    QComboBox* Dev_prov = nullptr;
    QToolButton* Send_APN = nullptr;
    QCheckBox* All_num_ch = nullptr;
    QCheckBox* SMS_ch = nullptr;
    QCheckBox* RING_ch = nullptr;
    QComboBox* RELE_REJ = nullptr;
    QCheckBox* Debug_en = nullptr;
    QLabel* Label12 = nullptr;
    QLineEdit* Comand_box = nullptr;
    QToolButton* Button1 = nullptr;

    // Page 2: guard
    QCheckBox* Ohrana_en = nullptr;
    QTableWidget* iButton = nullptr;
    QLineEdit* Oh_num = nullptr;
    QLineEdit* Num_dev = nullptr;
    QCheckBox* Input_inv = nullptr;
    QLineEdit* T_in = nullptr;
    QLineEdit* T_out = nullptr;
    QLineEdit* T_mem = nullptr;
    QRadioButton* rej_but1 = nullptr;
    QRadioButton* rej_but2 = nullptr;
    QRadioButton* rej_but3 = nullptr;
    QRadioButton* rej_but4 = nullptr;

    // Page 3: firmware update
    QLineEdit* Firmware_file = nullptr;
    QToolButton* Open_FW = nullptr;
    QToolButton* Program = nullptr;
    QProgressBar* FW_load = nullptr;

    // ---------------------------------------------------------------- services
    // Append one line to the log.
    void AddLog(const QString& line);
    // Set the text of a status-bar panel (0..2).
    void SetStatus(int panel, const QString& text);
    QString StatusText(int panel) const;
    // Index of the page shown, or -1 when the page area is empty.
    int ActivePage() const;
    // Runs a handler under the standard error display: an exception ends the
    // handler and shows its text; the program goes on.
    void Guard(const std::function<void()>& handler);
    Dialogs& dialogs() { return *dialogs_; }
    void setDialogs(std::unique_ptr<Dialogs> d) { dialogs_ = std::move(d); }
    void Sleep(int ms) { sleep_(ms); }
    const QString& SettingsPath() const { return settingsPath_; }

    // ---------------------------------------------------------------- time-outs
    // Every wait for the key, the modem or the bootloader has a deadline. An
    // armed deadline that runs out is disarmed and its action runs (under the
    // guard). Arming one that is armed already starts it afresh.
    enum class Deadline { Config_read, Modem_step, Modem_connect, Boot_reply, Count };
    qint64 NowMs() const { return clock_(); }
    void Arm_deadline(Deadline which, int ms, std::function<void()> onExpiry);
    void Disarm_deadline(Deadline which);
    bool Deadline_armed(Deadline which) const;
    void Check_deadlines();                                // Timer_deadline's tick

    // ---------------------------------------------------------------- app/
    void FormCreate();
    // The close handler; false when closing must not go on (settings not saved).
    bool FormClose();
    void TreeViewClick();
    void Debug_enClick();
    void Button1Click();
    void N5Click();
    void N4Click();

    // ---------------------------------------------------------------- serial/
    void Find_Ports();
    void Timer_portsTimer();                               // the port list follows the hardware
    bool Open_port(const QString& name);
    std::int32_t Send(const void* data, std::int32_t length);
    std::int32_t SendStr(const char* text);
    void RateChange();
    void Comm_portRxChar(QObject* Sender, std::uint32_t Count);
    void TimerTimer();
    void Receive_analyse();
    void Check_debug_echo(const Chunk& chunk);            // row 30

    // ---------------------------------------------------------------- link/
    void Timer_sysTimer();
    void Port_BoxChange();
    void ConnectClick();
    void DisconnectClick();
    void Send_goodbye();                                   // first step of FormClose
    void Comm_portGone(const QString& reason);             // the open port vanished
    void Check_identification(const Chunk& chunk);        // row 6
    void Check_modem_answer(const Chunk& chunk);          // row 7
    void Check_connection_closed(const Chunk& chunk);     // row 11
    void Check_remote_connected(const Chunk& chunk);      // row 13
    // Modem server sequence and operator table
    void Set_modem_operator(std::uint8_t index);
    void Set_device_operator(std::uint8_t index);
    void Modem_provChange();
    void Dev_provChange();
    void Check_modem_ip(const Chunk& chunk);              // row 1
    void Check_server_error(const Chunk& chunk);          // row 8
    void Check_server_up(const Chunk& chunk);             // row 10
    void Modem_step_run(const Chunk& chunk);              // row 31
    // Starts the server's tear-down as Disconnect does in modem mode: "AT",
    // then steps 99 to 102 on the modem's answers.
    void Modem_tear_down();
    // Arms the wait for the modem's answer to the command just sent.
    void Await_modem();
    // The modem let the wait for an answer run out.
    void Modem_silent();

    // ---------------------------------------------------------------- settings/
    void Load_settings();                                  // a step of FormCreate
    void Save_settings();                                  // a step of FormClose; throws on failure

    // ---------------------------------------------------------------- protocol/
    void N6Click();
    void N7Click();
    void Send_conf();
    void Send_APNClick();
    void ChPassClick();
    void AddClick();
    void DelClick();
    void Erase_numbersClick();
    void Read_numbersClick();
    void Check_number_list(const Chunk& chunk);           // row 9
    void Check_reply_word(const Chunk& chunk, int row);   // rows 12, 14..28
    void Check_config_reply(const Chunk& chunk);          // row 29
    // The configuration read is over (answered, refused, cut short, or the
    // key is gone or silent): no longer waited for; line, when given, is logged.
    void End_config_read(const QString& line = QString());

    // ---------------------------------------------------------------- config/
    void Write_conf();
    void Read_conf();
    void Open_fileClick();
    void Save_fileClick();
    void KeyPressDigit(QObject* Sender, QChar& Key);
    bool KeyPressHex(QObject* Sender, QChar& Key);
    void iButtonKeyPress(QObject* Sender, QChar& Key);
    void Edit_val_1_255(QObject* Sender);
    void Oh_numChange(QObject* Sender);
    void Num_devChange(QObject* Sender);
    void RELE_REJChange();
    // A paste into a telephone-number box (Number_ab, Number_device, Oh_num):
    // brought to the key's digits, or refused with a log line.
    void Paste_number(QLineEdit* box, const QString& pasted);

    // ---------------------------------------------------------------- firmware/
    void Open_FWClick();
    void ProgramClick();
    void Program_data(bool repeat);
    void Check_boot_prompt(const Chunk& chunk);           // row 2
    void Check_boot_id(const Chunk& chunk);               // row 3
    void Check_boot_ack(const Chunk& chunk);              // row 4
    void Check_boot_nak(const Chunk& chunk);              // row 5
    // Ends a transfer under way without the end marker (page left, bootloader
    // restarted or silent, file or port failure): logs why and resets the
    // progress. The image is closed, or kept for a new transfer once the
    // bootloader answers again.
    enum class Image { Drop, Keep };
    void Stop_programming(const QString& reason, Image image = Image::Drop);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildPageUser();
    void buildPageConfig();
    void buildPageGuard();
    void buildPageFirmware();
    void connectHandlers();
    void connectConfigRules();   // config/: key and change rules of the settings boxes
    bool filterConfigKeys(QObject* watched, QEvent* event);  // config/: typed keys
    bool filterNumberPaste(QObject* watched, QEvent* event); // config/: pastes into number boxes

    // app/: the window opens centred on the screen once; after that it stays
    // where the user puts it.
    bool placed_ = false;

    // link/: the open port vanished; polling retries it instead of stopping.
    bool portVanished_ = false;
    // settings/: the last attempt to save the settings failed; the next close
    // goes through without saving, so the user is never kept in the program.
    bool settingsSaveFailed_ = false;
    // firmware/: Program was pressed and the transfer has neither finished
    // nor been stopped; bootloader acknowledgements act only then.
    bool fwTransferring_ = false;

    std::unique_ptr<Dialogs> dialogs_;
    std::function<void(int)> sleep_;
    QString settingsPath_;
    std::function<QStringList()> listPorts_;
    std::function<qint64()> clock_;
    struct ArmedDeadline {
        bool armed = false;
        qint64 due = 0;
        std::function<void()> onExpiry;
    };
    ArmedDeadline deadlines_[int(Deadline::Count)];
};
