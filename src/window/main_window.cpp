// The main window: construction, the handler guard, navigation, debug mode
// and exit.

#include "main_window.h"

#include "about_box.h"
#include "engine/values/conf_block.h"
#include "eliding_label.h"
#include "fleet_page.h"
#include "job_runner.h"
#include "placement.h"
#include "pulse_dialog.h"
#include "settings_page.h"
#include "guard_page.h"
#include "numbers_page.h"
#include "engine/files/settings_file.h"
#include "window_report.h"
#include "engine/values/texts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {
constexpr int kFirmwarePage = 3;
constexpr int kFleetPage = 4;
} // namespace

TForm1::TForm1(FormServices services, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(services.dialogs ? std::move(services.dialogs) : std::make_unique<Dialogs>()),
      settingsPath_(services.settingsPath.isEmpty() ? defaultSettingsPath() : services.settingsPath),
      report_(std::make_unique<WindowReport>(*this))
{
    EngineServices engineServices;
    engineServices.serial = std::move(services.serial);
    engineServices.listPorts = std::move(services.listPorts);
    engineServices.clock = std::move(services.clock);
    engine_ = std::make_unique<KeyEngine>(std::move(engineServices), *report_);
    buildWindow();
    connectHandlers();
    Guard([this] { FormCreate(); });
    engine_->Start();
    Timer_ports->start();
}

// The engine goes first: nothing it does on its way out may reach the
// controls being destroyed.
TForm1::~TForm1()
{
    // The jobs still under way (one may wait for the line to go free) go
    // before the engine whose waits they hold.
    qDeleteAll(findChildren<ops::KeyOperation*>(Qt::FindDirectChildrenOnly));
    engine_.reset();
}

void TForm1::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        dialogs_->error(this, QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs_->error(this, QString());
    }
}

void TForm1::AddLog(const QString& line)
{
    Log->appendPlainText(line);
    Log->verticalScrollBar()->setValue(Log->verticalScrollBar()->maximum());
}

void TForm1::SetStatus(int panel, const QString& text)
{
    if (panel >= 0 && panel < 3)
        StatusPanels[panel]->setFullText(text);
}

QString TForm1::StatusText(int panel) const
{
    return panel >= 0 && panel < 3 ? StatusPanels[panel]->text() : QString();
}

OperationBox* TForm1::operationBox() const { return jobs_->box(); }

int TForm1::ActivePage() const { return PageControl->isHidden() ? -1 : PageControl->currentIndex(); }

void TForm1::connectHandlers()
{
    // Every handler runs inside the guard. Lists react to the user's choice
    // only (activated), so that an index set by the program fires nothing;
    // edit boxes react to every text change, the program's included.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    connect(Timer_ports, &QTimer::timeout, this, [this] { Guard([this] { settingsPage_->Timer_portsTimer(); }); });
    on(N5, &QAction::triggered, &TForm1::N5Click);
    on(N4, &QAction::triggered, &TForm1::N4Click);
    // The debug mode shows the count of rejected frames beside the log.
    connect(settingsPage_, &SettingsPage::debugChanged, this, [this](bool on) {
        Label11->setVisible(on);
        Label7->setVisible(on);
    });
    // The menu items that act on the guard page's configuration block.
    auto onGuard = [this](QAction* action, void (GuardPage::*handler)()) {
        connect(action, &QAction::triggered, this, [this, page = guardPage_, handler] { Guard([&] { (page->*handler)(); }); });
    };
    onGuard(Open_file, &GuardPage::Open_fileClick);
    onGuard(Save_file, &GuardPage::Save_fileClick);
    onGuard(N6, &GuardPage::N6Click);
    onGuard(N7, &GuardPage::N7Click);
    connect(TreeView, &QTreeWidget::itemActivated, this, [this] { Guard([this] { TreeViewClick(); }); });
    // The menu items that act on the list page's list.
    auto onList = [this](QAction* action, void (NumbersPage::*handler)()) {
        connect(action, &QAction::triggered, this, [this, page = numbersPage_, handler] { Guard([&] { (page->*handler)(); }); });
    };
    onList(Open_list, &NumbersPage::Open_listClick);
    onList(Save_list, &NumbersPage::Save_listClick);
    onList(Write_list, &NumbersPage::Write_listClick);
    // The rejected frames of the read under way, as the engine counts them.
    connect(engine_->events(), &KeyEvents::numberFrameRejected, this,
            [this](int rejected) { Label7->setText(QString::number(rejected)); });
    connect(numbersPage_, &NumbersPage::readStarted, this, [this] { Label7->setText(QStringLiteral("0")); });
    connect(numbersPage_, &NumbersPage::jobsChanged, this, [this] { Update_job_actions(); });
    connectJobs();
    connectFleet();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseButtonDblClick)) {
        // A click on the tree's empty space changes nothing, not even the
        // selection: the view never sees it.
        if (!TreeView->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return true;
        // A click on an entry navigates after the view has updated its selection.
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { Guard([this] { TreeViewClick(); }); });
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        centreOnScreen(this);
    }
    QMainWindow::showEvent(event);
}

void TForm1::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!paintedOnce_) {
        paintedOnce_ = true;
        // Queued behind this paint: it runs once the window is on the screen.
        QTimer::singleShot(0, this, [this] { Guard([this] { FormPainted(); }); });
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (engine_->firmwareTransferring() && !dialogs_->question(this, texts::kAbortFirmwareQuestion)) {
        event->ignore();
        return;
    }
    if (engine_->lineHeld()) {
        // The key has yet to say that the list it sent has ended (at most a
        // few seconds): the goodbye and the port's closing come after that.
        event->ignore();
        engine_->When_line_free([self = QPointer<TForm1>(this)] {
            if (self)
                QTimer::singleShot(0, self, &QWidget::close);
        });
        return;
    }
    engine_->Stop_programming(texts::kProgramClosed);
    bool mayClose = false;
    Guard([&] { mayClose = FormClose(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::FormCreate()
{
    // The port list is filled after the first paint (FormPainted); the port
    // the settings name goes into the box now and is polled for as before.
    Load_settings();
    guardPage_->Seed_block();
}

void TForm1::FormPainted()
{
    if (startFinished_)
        return;
    startFinished_ = true;
    settingsPage_->Find_Ports();
}

void TForm1::TreeViewClick()
{
    const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
    const int index = selected.isEmpty() ? -1 : TreeView->indexOfTopLevelItem(selected.first());
    if (engine_->firmwareTransferring()) {
        // The firmware page stays as it is while its transfer runs; leaving it
        // ends the transfer, so the user is asked first.
        if (index == kFirmwarePage)
            return;
        if (!dialogs_->question(this, texts::kAbortFirmwareQuestion)) {
            TreeView->setCurrentItem(TreeView->topLevelItem(kFirmwarePage));
            return;
        }
    }
    if (index >= 0 && index < PageControl->count()) {
        if (index == kFleetPage)
            fleetPage_->build();  // at its first showing
        PageControl->setCurrentIndex(index);
        PageControl->setVisible(true);
    } else {
        PageControl->setVisible(false);  // an index that names no page: empty page area
    }
    // The firmware page holds the polling and waits for the bootloader;
    // any other page (or none) lets the polling go on.
    engine_->Show_firmware_page(index == kFirmwarePage);
}

void TForm1::connectFleet()
{
    auto guarded = [this](auto handler) { return [this, handler](auto... args) { Guard([&] { handler(args...); }); }; };
    connect(Open_fleet, &QAction::triggered, this, guarded([this](bool) { fleetPage_->Open_fleetClick(); }));
    connect(Run_fleet, &QAction::triggered, this, guarded([this](bool) { fleetPage_->Run_fleetClick(); }));
    connect(Retry_fleet, &QAction::triggered, this, guarded([this](bool) { fleetPage_->Retry_fleetClick(); }));
    connect(Save_report, &QAction::triggered, this, guarded([this](bool) { fleetPage_->Save_reportClick(); }));
    connect(Fleet_menu, &QMenu::aboutToShow, this, [this] { Update_job_actions(); });
    connect(fleetPage_, &FleetPage::fleetChanged, this, [this] { Update_job_actions(); });
}

void TForm1::showPage(int index)
{
    TreeView->setCurrentItem(TreeView->topLevelItem(index));
    TreeViewClick();
}

void TForm1::setSecondaryWindows(TForm2* about, TForm3* pulse)
{
    Form2 = about;
    Form3 = pulse;
}

void TForm1::N5Click() { close(); }

void TForm1::N4Click()
{
    if (Form2)
        dialogs_->showModal(Form2);
}
