#pragma once
// TForm1: the main window, a shell around its pages. It holds the menu, the
// tree that chooses the page, the log and the status bar; it builds the
// pages, wires them to each other and to the menu, and shares with them the
// log, the handler guard, the dialogs, the engine and the job runner
// (page_host.h). Each page owns its controls, its state and its handlers:
//   numbers_page         the list of numbers, its files, the read and the
//                        add, delete and erase buttons, the list written to
//                        the key; the key's number, password, Connect and
//                        Disconnect
//   settings_page        the port, rate, operators, server port, password
//                        change, APN, the key's options, the debug port
//   guard_page           the guard settings and the configuration block it
//                        owns: its read, write, files and the pulse dialog
//   firmware_page        the firmware image and its transfer
//   fleet_page           the sites page: a service company's keys, a key
//                        called from its row, the run over all of them and
//                        its report
// The window's own handlers are in:
//   main_window.cpp      window, navigation, the menu's wiring, exit
//   main_window_build.cpp  the window's controls and its pages made
//   window_report.cpp    what the engine reports, shown on the controls
//   settings_form.cpp    the settings file at start-up and on close
//   window_jobs.cpp      the backup and the restore started from the menu,
//                        and which menu items may start a job; the jobs
//                        themselves run in the job runner the pages share
//                        (job_runner.h)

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
class SettingsPage;
class GuardPage;
class NumbersPage;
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

    // The secondary windows, made after the main window (start-up order):
    // the About box "О программе..." opens and the pulse dialog the guard
    // page calls.
    void setSecondaryWindows(TForm2* about, TForm3* pulse);
    // The glyphs of the menu and of the pages' buttons, by their index.
    const QList<QIcon>& glyphs() const { return ImageList; }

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
    SettingsPage& settingsPage() { return *settingsPage_; }
    GuardPage& guardPage() { return *guardPage_; }
    NumbersPage& numbersPage() { return *numbersPage_; }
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
    void N5Click();
    void N4Click();

    // ---------------------------------------------------------------- settings
    void Load_settings();                                  // a step of FormCreate
    void Save_settings();                                  // a step of FormClose; throws on failure

    // ---------------------------------------------------------------- long jobs on the key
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

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();
    void connectJobs();
    void connectFleet();

    // The secondary windows, created after the main window (start-up order).
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;

    // ---------------------------------------------------------------- controls
    // Navigation, pages, log and status bar (tests find them by object name)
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
    SettingsPage* settingsPage_ = nullptr;
    GuardPage* guardPage_ = nullptr;
    NumbersPage* numbersPage_ = nullptr;
};
