// Building the main window: every control with its object name, caption,
// limit, default and initial state.

#include "about_box.h"
#include "eliding_label.h"
#include "firmware_page.h"
#include "fleet_page.h"
#include "glyphs.h"
#include "guard_page.h"
#include "input_limit.h"
#include "main_window.h"
#include "job_runner.h"
#include "settings_page.h"
#include "numbers_page.h"
#include "widget_build.h"
#include "engine/values/factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kClientWidth = 552;
constexpr int kEdge = 4;  // margin between the controls and the client area's edges


} // namespace

void TForm1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf16(kProductTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ImageList = makeImageList();

    // Menu
    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    Open_file = N1->addAction(ImageList[0], QStringLiteral("Открыть"));
    Open_file->setObjectName(QStringLiteral("Open_file"));
    Save_file = N1->addAction(ImageList[1], QStringLiteral("Сохранить"));
    Save_file->setObjectName(QStringLiteral("Save_file"));
    N1->addSeparator();
    Save_backup = N1->addAction(ImageList[1], QStringLiteral("Сохранить копию ключа..."));
    Save_backup->setObjectName(QStringLiteral("Save_backup"));
    Restore_backup = N1->addAction(ImageList[0], QStringLiteral("Восстановить из копии..."));
    Restore_backup->setObjectName(QStringLiteral("Restore_backup"));
    N1->addSeparator();
    N5 = N1->addAction(ImageList[9], QStringLiteral("Выход"));
    N5->setObjectName(QStringLiteral("N5"));
    N2 = menuBar()->addMenu(QStringLiteral("Конфигурация"));
    N2->setObjectName(QStringLiteral("N2"));
    N6 = N2->addAction(ImageList[3], QStringLiteral("Считать"));
    N6->setObjectName(QStringLiteral("N6"));
    N7 = N2->addAction(ImageList[2], QStringLiteral("Записать"));
    N7->setObjectName(QStringLiteral("N7"));
    N3 = menuBar()->addMenu(QStringLiteral("Номера"));
    N3->setObjectName(QStringLiteral("N3"));
    Open_list = N3->addAction(ImageList[0], QStringLiteral("Открыть список..."));
    Open_list->setObjectName(QStringLiteral("Open_list"));
    Save_list = N3->addAction(ImageList[1], QStringLiteral("Сохранить список..."));
    Save_list->setObjectName(QStringLiteral("Save_list"));
    N3->addSeparator();
    Write_list = N3->addAction(ImageList[2], QStringLiteral("Записать список в ключ"));
    Write_list->setObjectName(QStringLiteral("Write_list"));
    Fleet_menu = menuBar()->addMenu(QStringLiteral("Объекты"));
    Fleet_menu->setObjectName(QStringLiteral("Fleet_menu"));
    Open_fleet = Fleet_menu->addAction(ImageList[0], QStringLiteral("Открыть список объектов..."));
    Open_fleet->setObjectName(QStringLiteral("Open_fleet"));
    Fleet_menu->addSeparator();
    Run_fleet = Fleet_menu->addAction(ImageList[2], QStringLiteral("Выполнить для всех"));
    Run_fleet->setObjectName(QStringLiteral("Run_fleet"));
    Retry_fleet = Fleet_menu->addAction(QStringLiteral("Повторить для неудачных"));
    Retry_fleet->setObjectName(QStringLiteral("Retry_fleet"));
    Fleet_menu->addSeparator();
    Save_report = Fleet_menu->addAction(ImageList[1], QStringLiteral("Сохранить отчет..."));
    Save_report->setObjectName(QStringLiteral("Save_report"));
    N4 = menuBar()->addAction(QStringLiteral("О программе..."));
    N4->setObjectName(QStringLiteral("N4"));

    // The jobs the pages start, and the box that follows a long one.
    jobs_ = new JobRunner(*this, this, [this] { return numbersPage_->password(); });

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);

    TreeView = named(new QTreeWidget(central), "TreeView");
    TreeView->setGeometry(4, 4, 113, 385);
    TreeView->setHeaderHidden(true);
    TreeView->setRootIsDecorated(false);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView->setAccessibleName(QStringLiteral("Навигация"));
    for (const char16_t* entry : {u"Редактирование", u"Настройки", u"Охрана", u"Обновление ПО", u"Объекты"})
        TreeView->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromUtf16(entry))));
    TreeView->viewport()->installEventFilter(this);

    PageControl = named(new QStackedWidget(central), "PageControl");
    PageControl->setGeometry(131, 4, 417, 305);
    // The list page connects with the server port of the settings page.
    NumbersPage::Links numbersLinks;
    numbersLinks.serverPort = [this] { return settingsPage_->serverPort(); };
    TabSheet1 = numbersPage_ = named(new NumbersPage(*this, std::move(numbersLinks)), "TabSheet1");
    // The settings page sends the APN for the key's number of the list page
    // and opens the pulse dialog over the configuration block.
    SettingsPage::Links settingsLinks;
    settingsLinks.deviceNumber = [this] { return numbersPage_->deviceNumber(); };
    settingsLinks.editPulse = [this] { guardPage_->Edit_pulse(); };
    TabSheet2 = settingsPage_ = named(new SettingsPage(*this, std::move(settingsLinks)), "TabSheet2");
    // The guard page holds the configuration block; the options and the
    // relay mode in it are on the settings page, the password in the list
    // page's box.
    GuardPage::Links guardLinks;
    guardLinks.password = [this] { return numbersPage_->password(); };
    guardLinks.putOptions = [this](conf::Fields& f) { settingsPage_->putOptions(f); };
    guardLinks.showOptions = [this](const conf::Fields& f) { settingsPage_->showOptions(f); };
    guardLinks.pulseDialog = [this] { return Form3; };
    TabSheet3 = guardPage_ = named(new GuardPage(*this, std::move(guardLinks)), "TabSheet3");
    TabSheet4 = firmwarePage_ = named(new FirmwarePage(*this), "TabSheet4");
    // A row of the sites page calls its key with the boxes of the list page
    // and the server port of the settings page.
    FleetPage::Links fleetLinks;
    fleetLinks.fillKeyBoxes = [this](const QString& number, const QString& password) {
        numbersPage_->fillKeyBoxes(number, password);
    };
    fleetLinks.connect = [this] { numbersPage_->ConnectClick(); };
    fleetLinks.serverPort = [this] { return settingsPage_->serverPort(); };
    TabSheet5 = fleetPage_ = named(new FleetPage(*this, std::move(fleetLinks)), "TabSheet5");
    const char16_t* pageCaptions[] = {u"Пользовательский режим", u"Конфигурация", u"Охрана", u"Обновление ПО",
                                      u"Объекты"};
    QWidget* pages[] = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5};
    for (int i = 0; i < 5; ++i) {
        pages[i]->setWindowTitle(QString::fromUtf16(pageCaptions[i]));
        pages[i]->setAccessibleName(QString::fromUtf16(pageCaptions[i]));
        PageControl->addWidget(pages[i]);
    }
    numbersPage_->build(ImageList);
    settingsPage_->build();
    guardPage_->build();
    firmwarePage_->build(ImageList);
    // The sites page (its table) is built when it is first shown: start-up
    // does not pay for a page most sessions never open.
    PageControl->setCurrentIndex(0);

    Label6 = named(new QLabel(QStringLiteral("Строка состояния"), central), "Label6");
    Label6->setGeometry(131, 311, 150, 14);
    Label11 = named(new QLabel(QStringLiteral("Число битых пакетов:"), central), "Label11");
    Label11->setGeometry(380, 311, 130, 14);
    Label11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label7 = named(new QLabel(QStringLiteral("0"), central), "Label7");
    Label7->setGeometry(514, 311, 34, 14);
    Label11->setVisible(false);
    Label7->setVisible(false);

    Log = named(new QPlainTextEdit(central), "Log");
    Log->setGeometry(131, 326, 417, 71);
    Log->setReadOnly(true);
    Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log->setAccessibleName(Label6->text());
    Label6->setBuddy(Log);
    Log->setPlainText(QString::fromUtf16(kProductTitle));

    StatusBar = named(new QStatusBar(this), "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    setStatusBar(StatusBar);
    const int widths[3] = {150, 50, 50};
    for (int i = 0; i < 3; ++i) {
        // The port (panel 1) is cut at its start, so that its name shows;
        // a message (panel 2) at its end.
        StatusPanels[i] = new ElidingLabel(i == 1 ? Qt::ElideLeft : Qt::ElideRight, i == 1 ? 170 : widths[i], StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }

    Timer_ports = new QTimer(this);
    Timer_ports->setObjectName(QStringLiteral("Timer_ports"));
    Timer_ports->setInterval(1500);  // an adapter plugged in shows within two seconds

    // The client area ends a margin below the log pane, so that the pane's
    // bottom border shows whole above the status bar.
    central->setFixedSize(kClientWidth, Log->geometry().bottom() + 1 + kEdge);
    setFixedSize(sizeHint());
}

