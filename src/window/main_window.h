#pragma once
// TForm1: the main window. It holds every control; its handlers read the
// controls, call the engine (which talks to the key) and show what the engine
// reports. Handlers are defined in:
//   main_window.cpp      window, navigation, debug mode, exit
//   window_handlers.cpp  the controls that start an engine operation
//   window_report.cpp    what the engine reports, shown on the controls
//   settings_form.cpp    the settings file at start-up and on close
//   config_form.cpp      the configuration block on the form, its files and input rules
//   number_list.cpp      the list of numbers on screen, its files, the read
//                        and the add, delete and erase buttons
//   window_jobs.cpp      the long jobs on the key started from the menu (the
//                        list written to it, a backup and a restore), and
//                        which menu items may start one; the jobs themselves
//                        run in the job runner the pages share (job_runner.h)
//   fleet_page.cpp       the sites page (FleetPage): a service company's
//                        keys, a key called from its row, the run over all
//                        of them and its report

#include "dialogs.h"
#include "page_host.h"
#include "engine/key_engine.h"
#include "number_list.h"
#include "engine/ops/key_operation.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class ElidingLabel;
class FirmwarePage;
class FleetPage;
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
class JobRunner;
class OperationBox;
class TForm2;
class TForm3;
class WindowReport;

// What the window needs from outside; tests replace each part.
struct FormServices {
    std::unique_ptr<SerialBackend> serial;     // default: the real serial port
    std::unique_ptr<Dialogs> dialogs;          // default: real modal dialogs
    QString settingsPath;                      // default: "Сonfig.ini" beside the program
    // Port enumeration: the ports to offer in Port_Box, at start-up and at
    // every refresh of the list. Default: the ports the system lists that
    // open exclusively (the engine's Find_Ports).
    std::function<QStringList()> listPorts;
    // Monotonic milliseconds for the time-outs; default: a steady clock.
    // Tests move it forward by hand and call Check_deadlines().
    std::function<qint64()> clock;
};

class TForm1 : public QMainWindow, public PageHost {
    Q_OBJECT
public:
    explicit TForm1(FormServices services = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The engine that talks to the key; it owns the shared state.
    KeyEngine& engine() override { return *engine_; }
    const KeyEngine& engine() const { return *engine_; }

    // The configuration block the form and the pulse dialog edit: seeded at
    // start-up, filled by a read, a file or the form, and handed to the
    // configuration write as it stands.
    std::uint8_t Form_block[60] = {};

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
    QWidget* TabSheet5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label7 = nullptr;
    QPlainTextEdit* Log = nullptr;
    QStatusBar* StatusBar = nullptr;
    ElidingLabel* StatusPanels[3] = {};

    // Menu
    QMenu* N1 = nullptr;
    QMenu* N2 = nullptr;
    QAction* N4 = nullptr;
    QAction* Open_file = nullptr;
    QAction* Save_file = nullptr;
    QAction* Save_backup = nullptr;    // "Сохранить копию ключа...": numbers and configuration to a file
    QAction* Restore_backup = nullptr; // "Восстановить из копии..."
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QMenu* N3 = nullptr;               // "Номера": the list on screen and files of numbers
    QAction* Open_list = nullptr;
    QAction* Save_list = nullptr;
    QAction* Write_list = nullptr;     // "Записать список в ключ": the key's list made equal to the list on screen
    QMenu* Fleet_menu = nullptr;       // "Объекты": a service company's keys, one per site
    QAction* Open_fleet = nullptr;     // "Открыть список объектов..."
    QAction* Run_fleet = nullptr;      // "Выполнить для всех"
    QAction* Retry_fleet = nullptr;    // "Повторить для неудачных"
    QAction* Save_report = nullptr;    // "Сохранить отчет..."

    // Non-visual
    QTimer* Timer_ports = nullptr;     // refreshes the port list as adapters come and go
    QList<QIcon> ImageList;

    // Page 0: user mode
    QTableWidget* Numbers = nullptr;   // report view: number, apartment
    QLabel* List_caption = nullptr;    // where the list comes from and how many numbers it holds
    QLineEdit* Find_number = nullptr;  // digits to look for in the numbers and apartments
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

    // ---------------------------------------------------------------- services
    // Append one line to the log.
    void AddLog(const QString& line) override;
    // Set the text of a status-bar panel (0..2).
    void SetStatus(int panel, const QString& text);
    QString StatusText(int panel) const;
    // Index of the page shown, or -1 when the page area is empty.
    int ActivePage() const;
    // Runs a handler under the standard error display: an exception ends the
    // handler and shows its text; the program goes on.
    void Guard(const std::function<void()>& handler) override;
    Dialogs& dialogs() override { return *dialogs_; }
    QWidget* dialogParent() override { return this; }
    // The jobs the pages start, and the box that follows a long one (hidden
    // when none runs).
    JobRunner& jobs() override { return *jobs_; }
    OperationBox* operationBox() const;
    // The pages, each with its controls and handlers.
    FirmwarePage& firmwarePage() { return *firmwarePage_; }
    FleetPage& fleetPage() { return *fleetPage_; }
    void showPage(int index) override;
    void setDialogs(std::unique_ptr<Dialogs> d) { dialogs_ = std::move(d); }
    const QString& SettingsPath() const { return settingsPath_; }

    // ---------------------------------------------------------------- window
    void FormCreate();
    // The rest of start-up, run once just after the window's first paint:
    // what that paint does not need. The port list is filled here, since its
    // enumeration test-opens every port the system lists (tens of
    // milliseconds); the box keeps the port the settings name.
    void FormPainted();
    // The close handler; false when closing must not go on (settings not saved).
    bool FormClose();
    void TreeViewClick();
    void Debug_enClick();
    void Button1Click();
    void N5Click();
    void N4Click();

    // ---------------------------------------------------------------- ports and link
    // The port list brought up to date with the ports present: a port that
    // has gone leaves it (unless chosen), a new one comes in the
    // enumeration's order; the box's text, cursor and selection stay, and no
    // change handler runs.
    void Find_Ports();
    void Timer_portsTimer();                               // the port list follows the hardware
    void RateChange();
    void Port_BoxChange();
    void ConnectClick();
    void DisconnectClick();
    void Modem_provChange();
    void Dev_provChange();

    // ---------------------------------------------------------------- settings
    void Load_settings();                                  // a step of FormCreate
    void Save_settings();                                  // a step of FormClose; throws on failure

    // ---------------------------------------------------------------- device commands
    void N6Click();
    void N7Click();
    void Send_APNClick();
    void ChPassClick();
    void AddClick();
    void DelClick();
    void Erase_numbersClick();
    void Read_numbersClick();

    // ---------------------------------------------------------------- list of numbers
    void Open_listClick();
    void Save_listClick();
    void NumbersClick(int row);                            // a row into Number_ab and Kv
    void NumbersSort(int column, Qt::SortOrder order);     // a click on a column's header
    void Find_numberChange();
    // The rows as the list shows them now, sorted as shown, hidden ones included.
    QList<KeyNumber> List_numbers() const;
    // The rows the search leaves visible.
    int List_shown() const;
    // The list on screen replaced by entries, which came from source.
    void showList(const QList<KeyNumber>& entries, ListSource source, const QString& fileName);

    // ---------------------------------------------------------------- long jobs on the key
    void Write_listClick();
    void Save_backupClick();
    void Restore_backupClick();
    // A long job on the key is under way (its box is open).
    bool Operation_running() const;
    // A button's job (a read, an add, a delete, an erase, the configuration,
    // the password, the APN) waits for the key.
    bool Button_job_running() const;
    // The menu items that start a job: enabled only while the key is ready
    // and no job runs. Brought up to date whenever their menu opens.
    void Update_job_actions();

    // ---------------------------------------------------------------- configuration
    // The form into the engine's block, and a block onto the form.
    void Write_conf();
    void Read_conf();
    void Read_conf(const std::uint8_t* block);
    // A block read from the key into Form_block and onto the form.
    void Show_block(const QByteArray& block);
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
    // A number typed as "79161234567" (the "+" left out) is the key's
    // "89161234567": the box shows that form before a command takes it.
    void Key_form_number(QLineEdit* box);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void buildPageUser();
    void buildPageConfig();
    void buildPageGuard();
    void connectHandlers();
    void connectConfigRules();   // key and change rules of the settings boxes
    bool filterConfigKeys(QObject* watched, QEvent* event);  // typed keys
    bool filterNumberPaste(QObject* watched, QEvent* event); // pastes into number boxes
    void connectNumberList();

    // The list of numbers: where its rows come from and its sort.
    void showListCaption();
    void insertRow(const KeyNumber& entry);                 // in its sorted place, hidden when the search says so
    void removeRows(const QString& number);
    // After a read that stopped early the list on screen is not the key's:
    // says so and asks question; true when the list is whole or the user agrees.
    bool cutListConfirmed(const QString& question);
    QString readStopCause(const ops::Result& result) const;  // "ключ не ответил", "порт COM3 отключен"
    void connectJobs();
    void connectFleet();
    // A job may start: none runs, no number command waits and the key is
    // ready; otherwise the log says why (nothing when a job runs).
    bool jobMayStart();
    QPointer<ops::KeyOperation> connectJob_;                // Connect's, until the key has joined or it failed
    QPointer<ops::KeyOperation> disconnectJob_;             // Disconnect's, until the tear-down ends
    ListSource listSource_ = ListSource::None;
    QString listFile_;                                      // path of the file shown, when it came from one
    int listGeneration_ = 0;                                // counts the lists shown: a read fills only its own
    int sortColumn_ = -1;                                   // -1: the key's order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;

    // The window opens centred on the screen once; after that it stays where
    // the user puts it.
    bool placed_ = false;

    // The first paint has asked for the rest of start-up; it has run.
    bool paintedOnce_ = false;
    bool startFinished_ = false;

    // The last attempt to save the settings failed; the next close goes
    // through without saving, so the user is never kept in the program.
    bool settingsSaveFailed_ = false;

    std::unique_ptr<Dialogs> dialogs_;
    QString settingsPath_;
    // The report outlives the engine that calls it.
    std::unique_ptr<WindowReport> report_;
    std::unique_ptr<KeyEngine> engine_;
    JobRunner* jobs_ = nullptr;
    FirmwarePage* firmwarePage_ = nullptr;
    FleetPage* fleetPage_ = nullptr;
};
