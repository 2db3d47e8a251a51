// The yardstick of the start-up benchmark: a plain Qt Widgets window with the
// same kinds of controls as the configurator's main window (a menu bar, a
// navigation tree, stacked pages with a table, line edits, combo boxes, tool
// buttons, check boxes, radio buttons, a progress bar, a log pane and a status
// bar), and nothing else: no settings, no serial ports, no chart, no second
// window. bench/startup.sh sets the configurator's start beside this one's.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The button is given a parent, so Qt deletes it along with that parent and callers never delete
// it themselves.
QToolButton* toolButton(QWidget* parent, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setText(caption);
    return b;
}

QWidget* listPage()
{
    // The page has no parent yet; it passes to the stacked widget in main, which then owns and
    // deletes it.
    auto* page = new QWidget;
    auto* table = new QTableWidget(0, 2, page);
    table->setHorizontalHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Кв.")});
    table->verticalHeader()->setVisible(false);
    auto* grid = new QGridLayout(page);
    // The table spans rows 0 to 5 of column 0. The labels, edits and buttons fill columns 1 and 2
    // beside it, and row 6 runs below it.
    grid->addWidget(table, 0, 0, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("Номер"), page), 0, 1);
    grid->addWidget(new QLineEdit(QStringLiteral("00000000000"), page), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Кв."), page), 1, 1);
    grid->addWidget(new QLineEdit(QStringLiteral("0"), page), 1, 2);
    const char16_t* captions[] = {u"Считать", u"Стереть", u"Добавить", u"Удалить"};
    // Index i goes to row 2 + i / 2 and column 1 + i % 2. So 0 lands at (2,1), 1 at (2,2), 2 at
    // (3,1) and 3 at (3,2), a two-by-two block under the edits.
    for (int i = 0; i < 4; ++i)
        grid->addWidget(toolButton(page, QString::fromUtf16(captions[i])), 2 + i / 2, 1 + i % 2);
    auto* search = new QLineEdit(page);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("поиск"));
    // The search field spans columns 1 and 2 of row 4, just under the button block.
    grid->addWidget(search, 4, 1, 1, 2);
    // Row 6 lies below the table's six-row span, so this bottom row runs under the whole grid.
    grid->addWidget(new QLineEdit(QStringLiteral("00000000000"), page), 6, 0);
    grid->addWidget(new QLineEdit(QStringLiteral("9973"), page), 6, 1);
    grid->addWidget(toolButton(page, QStringLiteral("Соединиться")), 6, 2);
    return page;
}

QWidget* settingsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* port = new QGroupBox(QStringLiteral("Порт"), page);
    auto* portRow = new QHBoxLayout(port);
    auto* portBox = new QComboBox(port);
    // The combo box is editable, so a port name not in the two listed items can be typed in.
    portBox->setEditable(true);
    portBox->addItems({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
    auto* rate = new QComboBox(port);
    for (int r : {9600, 19200, 38400, 57600, 115200})
        rate->addItem(QString::number(r));
    portRow->addWidget(portBox);
    portRow->addWidget(rate);
    layout->addWidget(port);
    auto* link = new QGroupBox(QStringLiteral("Соединение"), page);
    auto* linkRow = new QHBoxLayout(link);
    linkRow->addWidget(new QLineEdit(QStringLiteral("2020"), link));
    linkRow->addWidget(new QLineEdit(QStringLiteral("9973"), link));
    auto* operators = new QComboBox(link);
    operators->addItems({QStringLiteral("Билайн"), QStringLiteral("МТС"), QStringLiteral("Теле2")});
    linkRow->addWidget(operators);
    linkRow->addWidget(toolButton(link, QStringLiteral("Отправить")));
    layout->addWidget(link);
    for (const char16_t* option : {u"Принимать звонки с любого номера", u"Ответ в виде звонка"})
        layout->addWidget(new QCheckBox(QString::fromUtf16(option), page));
    // The stretch takes the spare height, so the groups and check boxes stay at the top of the
    // page.
    layout->addStretch();
    return page;
}

QWidget* guardPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Every one of the twelve cells gets an item, so the table starts filled with empty items
    // rather than bare cells.
    auto* keys = new QTableWidget(6, 2, page);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 2; ++c)
            keys->setItem(r, c, new QTableWidgetItem);
    layout->addWidget(keys);
    layout->addWidget(new QLineEdit(QStringLiteral("8"), page));
    // The three radio buttons share one parent, so Qt's default auto-exclusivity lets only one of
    // them be checked at a time.
    for (const char16_t* mode : {u"Импульс", u"Уровень", u"Ключ"})
        layout->addWidget(new QRadioButton(QString::fromUtf16(mode), page));
    return page;
}

QWidget* firmwarePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLineEdit(page));
    layout->addWidget(toolButton(page, QStringLiteral("Открыть")));
    layout->addWidget(new QProgressBar(page));
    layout->addStretch();
    return page;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The window lives on main's stack, so it and every widget parented under it are destroyed
    // when main returns.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));

    // Each of the three menus gets the same two actions, and no action is connected to anything.
    for (const char16_t* menu : {u"Файл", u"Конфигурация", u"Номера"}) {
        QMenu* m = window.menuBar()->addMenu(QString::fromUtf16(menu));
        m->addAction(QStringLiteral("Открыть"));
        m->addAction(QStringLiteral("Сохранить"));
    }

    auto* central = new QWidget(&window);
    auto* tree = new QTreeWidget(central);
    tree->setHeaderHidden(true);
    // The four entries match the order of the pages added below. The tree is not connected to the
    // stack, so the first page stays shown.
    for (const char16_t* entry : {u"Редактирование", u"Настройки", u"Охрана", u"Обновление ПО"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromUtf16(entry))));
    auto* pages = new QStackedWidget(central);
    for (QWidget* page : {listPage(), settingsPage(), guardPage(), firmwarePage()})
        pages->addWidget(page);
    auto* log = new QPlainTextEdit(central);
    log->setReadOnly(true);
    log->setPlainText(QStringLiteral("bare window"));

    auto* grid = new QGridLayout(central);
    // The tree spans both rows of column 0, and column 1 holds the pages above the log pane.
    grid->addWidget(tree, 0, 0, 2, 1);
    grid->addWidget(pages, 0, 1);
    grid->addWidget(log, 1, 1);
    window.setCentralWidget(central);
    // Status bar addWidget reparents each label, so the labels need no parent here.
    for (const char* panel : {"state", "port", "message"})
        window.statusBar()->addWidget(new QLabel(QString::fromLatin1(panel)));

    window.show();
    // exec runs until the application quits, by default when the last window closes.
    return app.exec();
}
