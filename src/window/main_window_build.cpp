// Building the main window: every control with its object name, caption,
// limit, default and initial state.

#include "about_box.h"
#include "eliding_label.h"
#include "firmware_page.h"
#include "fleet_page.h"
#include "glyphs.h"
#include "input_limit.h"
#include "main_window.h"
#include "job_runner.h"
#include "widget_build.h"
#include "engine/values/factory.h"
#include "engine/values/rates.h"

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

// Draws the texts of its column centred, whichever part of the program
// added the row.
class CentredColumn : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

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
    jobs_ = new JobRunner(*this, this, [this] { return Password->text(); });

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
    TabSheet1 = named(new QWidget, "TabSheet1");
    TabSheet2 = named(new QWidget, "TabSheet2");
    TabSheet3 = named(new QWidget, "TabSheet3");
    TabSheet4 = firmwarePage_ = named(new FirmwarePage(*this), "TabSheet4");
    // A row of the sites page calls its key with the boxes of the list page
    // and the server port of the settings page.
    FleetPage::Links fleetLinks;
    fleetLinks.fillKeyBoxes = [this](const QString& number, const QString& password) {
        Number_device->setText(number);
        Password->setText(password);
    };
    fleetLinks.connect = [this] { ConnectClick(); };
    fleetLinks.serverPort = [this] { return Serv_port->text(); };
    TabSheet5 = fleetPage_ = named(new FleetPage(*this, std::move(fleetLinks)), "TabSheet5");
    const char16_t* pageCaptions[] = {u"Пользовательский режим", u"Конфигурация", u"Охрана", u"Обновление ПО",
                                      u"Объекты"};
    QWidget* pages[] = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5};
    for (int i = 0; i < 5; ++i) {
        pages[i]->setWindowTitle(QString::fromUtf16(pageCaptions[i]));
        pages[i]->setAccessibleName(QString::fromUtf16(pageCaptions[i]));
        PageControl->addWidget(pages[i]);
    }
    buildPageUser();
    buildPageConfig();
    buildPageGuard();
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

void TForm1::buildPageUser()
{
    QWidget* page = TabSheet1;
    auto* numbersGroup = group(page, QStringLiteral("Редактирование номеров"));
    Numbers = named(new QTableWidget(0, 2, numbersGroup), "Numbers");
    Numbers->setHorizontalHeaderLabels({QStringLiteral("Номер телефона"), QStringLiteral("Номер кв.")});
    Numbers->setColumnWidth(0, 100);
    Numbers->setColumnWidth(1, 70);
    Numbers->setItemDelegateForColumn(1, new CentredColumn(Numbers));  // centred, as its header
    Numbers->verticalHeader()->setVisible(false);
    Numbers->verticalHeader()->setDefaultSectionSize(17);
    Numbers->setShowGrid(true);
    Numbers->setSelectionBehavior(QAbstractItemView::SelectRows);
    Numbers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Numbers->setAccessibleName(QStringLiteral("Номера"));
    Numbers->setFixedWidth(190);
    // Sorted by a click on a column's header, by the window itself, so that
    // rows that arrive during a read go to their place (number_list.cpp).
    Numbers->horizontalHeader()->setSectionsClickable(true);
    Numbers->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    Numbers->horizontalHeader()->setSortIndicatorShown(true);
    List_caption = named(new ElidedLabel(numbersGroup), "List_caption");
    List_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Find_number = named(new QLineEdit(numbersGroup), "Find_number");
    Find_number->setMaxLength(11);
    Find_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Find_number));
    Find_number->setClearButtonEnabled(true);
    Find_number->setPlaceholderText(QStringLiteral("цифры номера или кв."));

    Number_ab = edit(numbersGroup, "Number_ab", QStringLiteral("00000000000"), 11);
    Kv = edit(numbersGroup, "Kv", QStringLiteral("0"), 3);
    Read_numbers = makeToolButton(numbersGroup, "Read_numbers", QStringLiteral("Считать"), &ImageList[3]);
    Erase_numbers = makeToolButton(numbersGroup, "Erase_numbers", QStringLiteral("Стереть"), &ImageList[4]);
    Add = makeToolButton(numbersGroup, "Add", QStringLiteral("Добавить"), &ImageList[5]);
    Del = makeToolButton(numbersGroup, "Del", QStringLiteral("Удалить"), &ImageList[6]);

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(numbersGroup, QStringLiteral("Номер"), Number_ab), 0, 0);
    fields->addWidget(Number_ab, 0, 1);
    fields->addWidget(labelFor(numbersGroup, QStringLiteral("Кв."), Kv), 1, 0);
    fields->addWidget(Kv, 1, 1);
    Kv->setMaximumWidth(40);
    auto* buttons = new QGridLayout;
    buttons->addWidget(Read_numbers, 0, 0);
    buttons->addWidget(Erase_numbers, 0, 1);
    buttons->addWidget(Add, 1, 0);
    buttons->addWidget(Del, 1, 1);
    for (QToolButton* b : {Read_numbers, Erase_numbers, Add, Del})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* search = new QHBoxLayout;
    search->addWidget(labelFor(numbersGroup, QStringLiteral("Поиск"), Find_number));
    search->addWidget(Find_number, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(buttons);
    right->addStretch();
    right->addLayout(search);
    auto* numbersLayout = new QGridLayout(numbersGroup);
    numbersLayout->addWidget(List_caption, 0, 0, 1, 2);
    numbersLayout->addWidget(Numbers, 1, 0);
    numbersLayout->addLayout(right, 1, 1);
    numbersLayout->setRowStretch(1, 1);

    auto* deviceGroup = group(page, QStringLiteral("Параметры устройства"));
    Number_device = edit(deviceGroup, "Number_device", QStringLiteral("00000000000"), 11);
    Password = edit(deviceGroup, "Password", factory::kPasswordText, 4);
    Password->setMaximumWidth(50);
    Connect = makeToolButton(deviceGroup, "Connect", QStringLiteral("Соединиться"), &ImageList[7]);
    Disconnect = makeToolButton(deviceGroup, "Disconnect", QStringLiteral("Разъдиниться"), &ImageList[8]);
    Connect->setEnabled(false);
    Disconnect->setEnabled(false);
    auto* deviceLayout = new QGridLayout(deviceGroup);
    deviceLayout->addWidget(labelFor(deviceGroup, QStringLiteral("Номер телефона"), Number_device), 0, 0);
    deviceLayout->addWidget(Number_device, 0, 1);
    deviceLayout->addWidget(labelFor(deviceGroup, QStringLiteral("Пароль"), Password), 0, 2);
    deviceLayout->addWidget(Password, 0, 3);
    deviceLayout->addWidget(Connect, 1, 0, 1, 2);
    deviceLayout->addWidget(Disconnect, 1, 2, 1, 2);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(numbersGroup, 1);
    layout->addWidget(deviceGroup);
}

void TForm1::buildPageConfig()
{
    QWidget* page = TabSheet2;
    auto* portGroup = group(page, QStringLiteral("Настройка Com порта"));
    Port_Box = named(new QComboBox(portGroup), "Port_Box");
    Port_Box->setEditable(true);
    Port_Box->setInsertPolicy(QComboBox::NoInsert);
    // A long port path does not fit the box: the whole of it is the tooltip.
    connect(Port_Box, &QComboBox::editTextChanged, Port_Box, [box = Port_Box](const QString& text) { box->setToolTip(text); });
    QStringList rateNames;
    for (const RateEntry& r : kRates)
        rateNames << QString::fromLatin1(r.name);
    Rate = dropDown(portGroup, "Rate", rateNames, -1);
    auto* portLayout = new QHBoxLayout(portGroup);
    portLayout->setContentsMargins(6, 2, 6, 4);
    portLayout->addWidget(labelFor(portGroup, QStringLiteral("Порт"), Port_Box));
    portLayout->addWidget(Port_Box, 1);
    portLayout->addSpacing(12);
    portLayout->addWidget(labelFor(portGroup, QStringLiteral("Скорость"), Rate));
    portLayout->addWidget(Rate, 1);

    const QStringList operators{QStringLiteral("Билайн"), QStringLiteral("МТС"), QStringLiteral("Теле2")};
    auto* linkGroup = group(page, QStringLiteral("Настройки соединения"));
    Serv_port = edit(linkGroup, "Serv_port", factory::kServerPortText, 5);
    New_pass = edit(linkGroup, "New_pass", factory::kPasswordText, 4);
    ChPass = makeToolButton(linkGroup, "ChPass", QStringLiteral("Сменить"), nullptr);
    Modem_prov = dropDown(linkGroup, "Modem_prov", operators, 2);
    Dev_prov = dropDown(linkGroup, "Dev_prov", operators, 2);
    Send_APN = makeToolButton(linkGroup, "Send_APN", QStringLiteral("Отправить"), nullptr);
    Serv_port->setMaximumWidth(56);
    New_pass->setMaximumWidth(48);
    // Two rows of their own rather than one grid: the long labels of the first
    // row and the operator lists of the second need not share columns, so
    // every label keeps the room of its whole text in the fixed-size window.
    auto* linkLayout = new QVBoxLayout(linkGroup);
    linkLayout->setContentsMargins(6, 2, 6, 4);
    linkLayout->setSpacing(3);
    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(6);
    serverRow->addWidget(labelFor(linkGroup, QStringLiteral("Порт сервера"), Serv_port));
    serverRow->addWidget(Serv_port);
    serverRow->addStretch(1);
    serverRow->addWidget(labelFor(linkGroup, QStringLiteral("Новый пароль"), New_pass));
    serverRow->addWidget(New_pass);
    serverRow->addWidget(ChPass);
    linkLayout->addLayout(serverRow);
    linkLayout->addWidget(new QLabel(QStringLiteral("Оператор сотовой связи"), linkGroup));
    auto* operatorRow = new QHBoxLayout;
    operatorRow->setSpacing(6);
    operatorRow->addWidget(labelFor(linkGroup, QStringLiteral("Модем"), Modem_prov));
    operatorRow->addWidget(Modem_prov, 1);
    operatorRow->addSpacing(6);
    operatorRow->addWidget(labelFor(linkGroup, QStringLiteral("\"Велтора\""), Dev_prov));
    operatorRow->addWidget(Dev_prov, 1);
    operatorRow->addWidget(Send_APN);
    linkLayout->addLayout(operatorRow);

    auto* optionsGroup = group(page, QStringLiteral("Настройки"));
    All_num_ch = named(new QCheckBox(QStringLiteral("Принимать звонки с любого номера"), optionsGroup), "All_num_ch");
    SMS_ch = named(new QCheckBox(QStringLiteral("СМС только с первого номера в памяти"), optionsGroup), "SMS_ch");
    RING_ch = named(new QCheckBox(QStringLiteral("Ответ в виде звонка"), optionsGroup), "RING_ch");
    RELE_REJ = dropDown(optionsGroup, "RELE_REJ",
                        {QStringLiteral("Выключить"), QStringLiteral("Включить"),
                         QStringLiteral("Инвертировать"), QStringLiteral("Импульс")},
                        3);
    auto* relayLabel = labelFor(optionsGroup, QStringLiteral("Режим работы реле"), RELE_REJ);
    auto* optionsLayout = new QGridLayout(optionsGroup);
    optionsLayout->setContentsMargins(6, 2, 6, 4);
    optionsLayout->setVerticalSpacing(1);
    optionsLayout->addWidget(All_num_ch, 0, 0);
    optionsLayout->addWidget(SMS_ch, 1, 0);
    optionsLayout->addWidget(RING_ch, 2, 0);
    optionsLayout->addWidget(relayLabel, 0, 1);
    optionsLayout->addWidget(RELE_REJ, 1, 1);
    optionsLayout->setColumnStretch(0, 1);

    auto* debugGroup = group(page, QString());
    Debug_en = named(new QCheckBox(QStringLiteral("Включить режим отладки"), debugGroup), "Debug_en");
    Comand_box = edit(debugGroup, "Comand_box", QStringLiteral("AT"), -1);
    Label12 = named(labelFor(debugGroup, QStringLiteral("Команда"), Comand_box), "Label12");
    Button1 = makeToolButton(debugGroup, "Button1", QStringLiteral("Отправить"), nullptr);
    Label12->setVisible(false);
    Comand_box->setVisible(false);
    Button1->setVisible(false);
    auto* debugLayout = new QHBoxLayout(debugGroup);
    debugLayout->setContentsMargins(6, 2, 6, 2);
    debugLayout->addWidget(Debug_en);
    debugLayout->addWidget(Label12);
    debugLayout->addWidget(Comand_box, 1);
    debugLayout->addWidget(Button1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addWidget(portGroup);
    layout->addWidget(linkGroup);
    layout->addWidget(optionsGroup);
    layout->addWidget(debugGroup);
    layout->addStretch();
}

void TForm1::buildPageGuard()
{
    QWidget* page = TabSheet3;
    Ohrana_en = named(new QCheckBox(QStringLiteral("Режим охраны"), page), "Ohrana_en");

    iButton = named(new QTableWidget(6, 2, page), "iButton");
    iButton->horizontalHeader()->setVisible(false);
    iButton->verticalHeader()->setVisible(false);
    iButton->verticalHeader()->setDefaultSectionSize(18);
    iButton->setColumnWidth(0, 20);
    iButton->setColumnWidth(1, 108);
    iButton->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iButton->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    iButton->setFixedSize(20 + 108 + 4, 6 * 18 + 4);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem;
            if (r == 0 || c == 0) {  // the fixed row and column
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(palette().button());
                item->setTextAlignment(Qt::AlignCenter);
            }
            iButton->setItem(r, c, item);
        }
    auto* keysLabel = labelFor(page, QStringLiteral("Ключи touch memory"), iButton);

    Oh_num = edit(page, "Oh_num", QStringLiteral("8"), 11);
    Num_dev = edit(page, "Num_dev", QStringLiteral("1"), 4);
    Input_inv = named(new QCheckBox(QStringLiteral("Инверсия входа датчика"), page), "Input_inv");
    T_in = edit(page, "T_in", QStringLiteral("20"), 4);
    T_out = edit(page, "T_out", QStringLiteral("20"), 4);
    T_mem = edit(page, "T_mem", QStringLiteral("5"), 4);
    for (QLineEdit* e : {Num_dev, T_in, T_out, T_mem})
        e->setMaximumWidth(44);
    // Room for "8" and ten digits, so the whole guard number shows.
    Oh_num->setMinimumWidth(Oh_num->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")) + 10);

    auto* fields = new QGridLayout;
    // The guard number is wider than the other boxes: it has a row of its own.
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(labelFor(page, QStringLiteral("Номер телефона"), Oh_num));
    phoneRow->addStretch();
    phoneRow->addWidget(Oh_num);
    fields->addLayout(phoneRow, 0, 0, 1, 2);
    fields->addWidget(labelFor(page, QStringLiteral("Номер устройства"), Num_dev), 1, 0);
    fields->addWidget(Num_dev, 1, 1);
    fields->addWidget(Input_inv, 2, 0, 1, 2);
    fields->addWidget(labelFor(page, QStringLiteral("Время снятия с охраны, сек"), T_in), 3, 0);
    fields->addWidget(T_in, 3, 1);
    fields->addWidget(labelFor(page, QStringLiteral("Время постановки на охрану, сек"), T_out), 4, 0);
    fields->addWidget(T_out, 4, 1);
    fields->addWidget(labelFor(page, QStringLiteral("Время перепостановки, мин"), T_mem), 5, 0);
    fields->addWidget(T_mem, 5, 1);

    auto* modeGroup = group(page, QStringLiteral("Режим работы входа ПОСТАНОВКА/СНЯТИЕ"));
    rej_but1 = named(new QRadioButton(QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - импульс"), modeGroup), "rej_but1");
    rej_but2 = named(new QRadioButton(QStringLiteral("Активный уровень - ОХРАНА, неактивный - НАБЛЮДЕНИЕ"), modeGroup), "rej_but2");
    rej_but3 = named(new QRadioButton(QStringLiteral("Переход в режим ОХРАНА - импульс или touch memory,"), modeGroup), "rej_but3");
    auto* rej3More = new QLabel(QStringLiteral("в режим НАБЛЮДЕНИЕ - touch memory"), modeGroup);
    rej3More->setObjectName(QStringLiteral("Label_rej3"));
    rej_but4 = named(new QRadioButton(QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - touch memory"), modeGroup), "rej_but4");
    rej_but4->setChecked(true);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->setSpacing(1);
    modeLayout->addWidget(rej_but1);
    modeLayout->addWidget(rej_but2);
    modeLayout->addWidget(rej_but3);
    modeLayout->addWidget(rej3More);
    rej3More->setIndent(20);
    modeLayout->addWidget(rej_but4);

    auto* keys = new QVBoxLayout;
    keys->addWidget(keysLabel);
    keys->addWidget(iButton);
    keys->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(keys);
    top->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(Ohrana_en);
    layout->addLayout(top);
    layout->addWidget(modeGroup);
}
