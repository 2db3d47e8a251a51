// The main window as the user first sees it: controls with their names,
// captions, limits and states; navigation; debug mode; the About box; exit.

#include "support/form_fixture.h"
#include "support/port_watcher_access.h"

#include "dialogs.h"
#include "eliding_label.h"
#include "input_limit.h"
#include "startup.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {
// The program's start-up settings for the length of one test; the test
// executable's own application is given back as it was.
class StartedUp {
public:
    // The member initialisers below run before this body, so the font, name and desktop file name
    // they hold are the application's own values from before setUpApplication changes them.
    StartedUp() { setUpApplication(*qApp); }
    // Puts the application back as the test executable had it, so later tests and other StartedUp
    // scopes start from the same settings.
    ~StartedUp()
    {
        // Only translators that are children of the application are found, so any installed with
        // another parent stay in place.
        qDeleteAll(qApp->findChildren<QTranslator*>());  // a deleted translator uninstalls itself
        QApplication::setFont(font_);
        QCoreApplication::setApplicationName(name_);
        QGuiApplication::setDesktopFileName(desktopFile_);
    }

private:
    // Captured at construction, before the start-up settings are applied, and given back by the
    // destructor.
    QFont font_ = QApplication::font();
    QString name_ = QCoreApplication::applicationName();
    QString desktopFile_ = QGuiApplication::desktopFileName();
};

// The gaps, in pixels, between a table cell's edges and the first and last
// columns of pixels that its text paints, as the user sees the cell.
struct TextGaps {
    // A gap stays -1 when no pixel of the cell differs from its background, which is how a caller
    // learns that nothing was drawn.
    int left = -1;
    int right = -1;
};

// Scans the cell column by column, from left to right, for any pixel unlike the cell's corner. For
// example, an inner cell spanning x = 10..109 with text painted from x = 40 to x = 69 gives left =
// 30 and right = 109 - 69 = 40.
TextGaps textGaps(QTableWidget* table, int row, int column)
{
    // The viewport is grabbed rather than the whole table because visualRect returns viewport
    // coordinates.
    const QImage shot = table->viewport()->grab().toImage();
    // Widget coordinates are logical, while the image is in device pixels. On a screen with ratio
    // 2, the logical point (5, 5) is read at (10, 10), so one device pixel is sampled for each
    // logical one.
    const qreal scale = shot.devicePixelRatio();
    // Inside the grid lines; the background is taken from the cell's corner.
    const QRect cell = table->visualRect(table->model()->index(row, column)).adjusted(2, 2, -2, -2);
    // The top-left pixel of the shrunk cell is taken as the background colour, so that corner must
    // hold no text.
    const QRgb background = shot.pixel(QPoint(cell.left(), cell.top()) * scale);
    TextGaps gaps;
    // Columns form the outer loop: a column counts as painted as soon as any of its pixels
    // differs, and the inner loop then breaks.
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (shot.pixel(QPoint(x, y) * scale) != background) {
                // Only the first painted column sets the left gap. The right gap is rewritten for
                // every painted column, so the last painted one decides it.
                if (gaps.left < 0)
                    gaps.left = x - cell.left();
                gaps.right = cell.right() - x;
                break;
            }
    return gaps;
}

// Distance of a window's frame centre from the centre of the free area of
// its screen, in pixels along each axis.
QPoint offCentre(QWidget* window)
{
    // frameGeometry includes the window frame and availableGeometry leaves out panels and
    // taskbars. A window whose frame centre is at (960, 530) on a free area centred at (960, 520)
    // gives (0, 10).
    return window->frameGeometry().center() - window->screen()->availableGeometry().center();
}
} // namespace

// Each slot builds its own FormFixture, so no window state carries over from one test to the next.
// The _data slots feed rows to the slot of the same name.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowTitleSizeAndLog();
    void everyControlFitsTheClientArea();
    void longTextsAreCutWithTheWholeAsTooltip();
    void longResultScrollsWithinTheScreen_data();
    void longResultScrollsWithinTheScreen();
    void editBoxes_data();
    void editBoxes();
    void buttons_data();
    void buttons();
    void listsAndChecks();
    void apartmentColumnIsCentred_data();
    void apartmentColumnIsCentred();
    void typingLimitLeavesProgramTextsWhole();
    void everyControlHasAnAccessibleName();
    void navigation_data();
    void navigation();
    void navigationWithLinkUpShowsTheModeText();
    void controlsSitOnTheirPages_data();
    void controlsSitOnTheirPages();
    void clickOnEmptyTreeAreaChangesNothing_data();
    void clickOnEmptyTreeAreaChangesNothing();
    void questionBoxAnswersYesOnlyForDa_data();
    void questionBoxAnswersYesOnlyForDa();
    void debugModeShowsAndHidesItsControls();
    void debugCommandSendsTextAndCarriageReturn();
    void debugCommandTooLongIsRefused();
    void handlerErrorsReachTheErrorDisplayAndTheProgramGoesOn();
    void aboutBoxShowsModallyWithTitleAndOk();
    void titlesCarryNoProgramNameSuffix();
    void windowsOpenCentredOnTheScreen();
    void qtOwnTextsAreRussian_data();
    void qtOwnTextsAreRussian();
    void exitClosesTheWindow();
};

// Checks the window as it comes from construction, before it is shown, clicked or polled.
void MainWindowTest::windowTitleSizeAndLog()
{
    // The fixture builds a fresh window. Nothing is shown here, so only properties and hidden
    // flags are checked, not geometry on screen.
    FormFixture f;
    QCOMPARE(f->windowTitle(), QStringLiteral("Ключ GSM KM-RT-5 \"Велтора\""));
    // The title is the only line written to the log at start-up.
    QCOMPARE(f.logLines(), QStringList{QStringLiteral("Ключ GSM KM-RT-5 \"Велтора\"")});
    QVERIFY(f.widget<QPlainTextEdit>("Log")->isReadOnly());
    QCOMPARE(f->centralWidget()->width(), 552);
    // When the minimum and maximum sizes are equal, the user cannot resize the window by dragging
    // its border.
    QVERIFY(f->minimumSize() == f->maximumSize());  // fixed border
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The status bar has panels 0 to 2, and all three start empty.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f->StatusText(i), QString());     // empty until the first poll
    QCOMPARE(f.widget<ElidingLabel>("Panel0")->minimumWidth(), 150);
    QCOMPARE(f->ActivePage(), 0);
    // The framing timer idles until data arrives and then ticks every 20 ms.
    QVERIFY(!f.engine().Framing->ticking());  // wakes with the first received byte
    QCOMPARE(f.engine().Framing->tickMs(), 20);
    QVERIFY(f.engine().Watcher->polling());
    // The watcher's timer is found by its object name, so renaming it would break this check.
    QCOMPARE(f.engine().Watcher->findChild<QTimer*>(QStringLiteral("Timer_sys"))->interval(), 1000);
    // Shared state right after start-up
    QVERIFY(!f.engine().Link_state().answering);
    QVERIFY(f.engine().Watcher->directMode());
    QVERIFY(f.engine().Watcher->probePending());
    QCOMPARE(f.engine().Modem().modemIp(), QByteArray("000.000.000.000"));
    // Menu
    const QStringList menus{QStringLiteral("Файл"), QStringLiteral("Конфигурация"), QStringLiteral("Номера"),
                            QStringLiteral("Объекты"), QStringLiteral("О программе...")};
    // The menu bar's top-level captions are collected in order, and QCOMPARE on the lists checks
    // that order too.
    QStringList shown;
    for (QAction* a : f->menuBar()->actions())
        shown << a->text();
    QCOMPARE(shown, menus);
    QCOMPARE(f.widget<QMenu>("N1")->actions().size(), 7);  // configuration files, a separator, the key's backup, a separator, exit
    QCOMPARE(f.widget<QAction>("N5")->text(), QStringLiteral("Выход"));
    QCOMPARE(f.widget<QAction>("N6")->text(), QStringLiteral("Считать"));
    QCOMPARE(f.widget<QAction>("N7")->text(), QStringLiteral("Записать"));
    // The extra parentheses keep the braced list's comma from splitting the QCOMPARE macro's
    // arguments. The first two entries of N3 must be Open_list and then Save_list.
    QCOMPARE(f.widget<QMenu>("N3")->actions().mid(0, 2), (QList<QAction*>{f.widget<QAction>("Open_list"), f.widget<QAction>("Save_list")}));
    // Write_list must close the N3 menu, whatever lies between it and the first two entries.
    QCOMPARE(f.widget<QMenu>("N3")->actions().constLast(), f.widget<QAction>("Write_list"));
    QCOMPARE(f.widget<QAction>("Open_list")->text(), QStringLiteral("Открыть список..."));
    QCOMPARE(f.widget<QAction>("Save_list")->text(), QStringLiteral("Сохранить список..."));
    QCOMPARE(f->glyphs().size(), 11);
}

void MainWindowTest::everyControlFitsTheClientArea()
{
    // The window is shown so that its layouts give every child its real geometry.
    FormFixture f;
    f->show();
    QWidget* client = f->centralWidget();
    // Only direct children of the central widget are checked. Controls nested on pages are judged
    // through the parents that hold them.
    for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(client->rect().contains(w->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                .arg(w->objectName()).arg(w->x()).arg(w->y()).arg(w->width())
                                .arg(w->height()).arg(client->width()).arg(client->height())));
    // The log's bottom border is above the status bar, not under it.
    const int logBottom = f.widget<QPlainTextEdit>("Log")->mapTo(&f.form(), QPoint(0, f.widget<QPlainTextEdit>("Log")->height() - 1)).y();
    // The log's last pixel row is mapped into form coordinates. For example, a log at y = 300 with
    // height 200 ends at 499, which passes only if the status bar starts at 500 or below.
    QVERIFY(logBottom < f.widget<QStatusBar>("StatusBar")->geometry().top());
}

// The window has a fixed size: a long port path or message is cut where it is
// shown, kept whole as the panel's text and tooltip, and the status bar keeps
// within the window; every label of the settings page has its whole text's room.
void MainWindowTest::longTextsAreCutWithTheWholeAsTooltip()
{
    FormFixture f;
    f->show();
    // The path is far longer than any status panel can show at the fixed window width.
    const QString path = QStringLiteral("/home/installer/projects/building-5/simulated-port-of-the-demo");
    const QString message = QStringLiteral("Порт %1 отключен, ключ ищется снова на том же порту").arg(path);
    f->SetStatus(1, path);
    f->SetStatus(2, message);
    // A zero wait lets queued layout and resize events run before the shown text is read.
    QTest::qWait(0);
    for (int panel : {1, 2}) {
        // The object name is built as Panel1 or Panel2 to match the panel index.
        auto* label = f.widget<ElidingLabel>(qPrintable(QStringLiteral("Panel%1").arg(panel)));
        const QString whole = panel == 1 ? path : message;
        QCOMPARE(f->StatusText(panel), whole);
        QCOMPARE(label->toolTip(), whole);
        // U+2026 is the horizontal ellipsis that the label puts where it cuts the text.
        QVERIFY2(label->shownText().contains(QChar(0x2026)), qPrintable(label->shownText()));
        // The label's right edge, in form coordinates, must not pass the window's right edge.
        QVERIFY(label->mapTo(&f.form(), QPoint(label->width(), 0)).x() <= f->width());
    }
    QVERIFY(f.widget<ElidingLabel>("Panel1")->shownText().endsWith(QStringLiteral("demo")));  // a port's name is at its end
    // The message is cut at its end, so its opening words stay readable.
    QVERIFY(f.widget<ElidingLabel>("Panel2")->shownText().startsWith(QStringLiteral("Порт ")));
    // The window's width did not grow to fit the long texts.
    QCOMPARE(f->width(), f->minimumWidth());  // the fixed size stays

    // The combo box's tooltip follows its edited text, so a long path can still be read in full.
    f.widget<QComboBox>("Port_Box")->setEditText(path);
    QCOMPARE(f.widget<QComboBox>("Port_Box")->toolTip(), path);

    // The second top-level entry opens the settings page, which is TabSheet2.
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(1));
    f->TreeViewClick();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    // The wait for exposure alone does not settle the page's layout, so the label widths are read
    // only after this short wait.
    QTest::qWait(50);  // the page's layout settles once it shows
    // findChildren is recursive, so labels inside group boxes on the page are checked too.
    for (QLabel* label : f.widget<QWidget>("TabSheet2")->findChildren<QLabel*>()) {
        // Hidden labels, such as the debug-only ones, and empty labels have no text that needs
        // room.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()), qPrintable(label->text()));
        // A label before its box leaves a gap: the text must not touch the frame.
        QWidget* buddy = label->buddy();
        // The gap is only checked when the buddy shares the label's parent and sits to its right.
        // A label at x = 10 with 80 px of text needs its box at x = 93 or further right.
        if (buddy && buddy->parentWidget() == label->parentWidget() && buddy->x() > label->x())
            QVERIFY2(label->x() + label->fontMetrics().horizontalAdvance(label->text()) + 3 <= buddy->x(),
                     qPrintable(label->text()));
    }
}

void MainWindowTest::longResultScrollsWithinTheScreen_data()
{
    // Whether a row gets the scrolling box depends on how its line count compares with
    // kLongMessageLines.
    QTest::addColumn<int>("lines");
    QTest::newRow("a few lines: the plain box") << 5;
    QTest::newRow("140 differences after a sync") << 140;
    QTest::newRow("a thousand") << 1000;
}

// A result of many lines (a sync's differences) opens in a box that scrolls
// and stays within the screen, its button in reach; a short one in the
// plain message box.
void MainWindowTest::longResultScrollsWithinTheScreen()
{
    QFETCH(int, lines);
    FormFixture f;
    f->show();
    // The heading is the first line, and the loop adds lines - 1 more. For lines = 5, the heading
    // plus i = 1..4 makes five lines.
    QStringList text{QStringLiteral("Список в ключе отличается от файла:")};
    for (int i = 1; i < lines; ++i)
        text << QStringLiteral("в ключе нет 8916%1 кв. %2").arg(i, 7, 10, QLatin1Char('0')).arg(i);
    // A null result means the text is short enough for the plain message box, which is not built
    // here.
    const std::unique_ptr<QDialog> box = makeLongMessageBox(&f.form(), text.join(u'\n'));
    // The scrolling box is made exactly when the text has more lines than kLongMessageLines.
    QCOMPARE(box != nullptr, lines > kLongMessageLines);
    if (!box)
        return;
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = f->screen()->availableGeometry();
    QVERIFY2(box->frameGeometry().height() <= screen.height(),
             qPrintable(QStringLiteral("%1 of %2").arg(box->frameGeometry().height()).arg(screen.height())));
    // The Ok button is reached through the dialog's button box.
    auto* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok && ok->isVisible());
    // The button's bottom-right corner, in screen coordinates, must lie inside the free screen
    // area.
    QVERIFY(screen.contains(ok->mapToGlobal(ok->rect().bottomRight())));
    auto* pane = box->findChild<QPlainTextEdit*>();
    // For 140 lines, the pane must hold 139 blocks.
    QCOMPARE(pane->document()->blockCount(), lines - 1);  // every line is there, the pane scrolls
    // A positive maximum means the text is taller than the pane, so the user scrolls it.
    QVERIFY(pane->verticalScrollBar()->maximum() > 0);
    box->close();
}

void MainWindowTest::editBoxes_data()
{
    // The limit column is compared with typingLimit, the label column with the accessible name,
    // and the visible column with the hidden flag.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Number_ab") << "Number_ab" << "00000000000" << 11 << "Номер" << true;
    QTest::newRow("Kv") << "Kv" << "0" << 3 << "Кв." << true;
    QTest::newRow("Number_device") << "Number_device" << "00000000000" << 11 << "Номер телефона" << true;
    QTest::newRow("Password") << "Password" << "9973" << 4 << "Пароль" << true;
    QTest::newRow("Serv_port") << "Serv_port" << "2020" << 5 << "Порт сервера" << true;
    QTest::newRow("New_pass") << "New_pass" << "9973" << 4 << "Новый пароль" << true;
    // Comand_box belongs to debug mode, so it starts hidden.
    QTest::newRow("Comand_box") << "Comand_box" << "AT" << -1 << "Команда" << false;
    QTest::newRow("Oh_num") << "Oh_num" << "8" << 11 << "Номер телефона" << true;
    QTest::newRow("Num_dev") << "Num_dev" << "1" << 4 << "Номер устройства" << true;
    QTest::newRow("T_in") << "T_in" << "20" << 4 << "Время снятия с охраны, сек" << true;
    QTest::newRow("T_out") << "T_out" << "20" << 4 << "Время постановки на охрану, сек" << true;
    QTest::newRow("T_mem") << "T_mem" << "5" << 4 << "Время перепостановки, мин" << true;
    // The firmware file name starts empty and, like the debug command, expects -1 from
    // typingLimit.
    QTest::newRow("Firmware_file") << "Firmware_file" << "" << -1 << "Файл прошивки" << true;
}

void MainWindowTest::editBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, label);
    QFETCH(bool, visible);
    FormFixture f;
    // A missing name fails the row with that name printed.
    auto* e = f->findChild<QLineEdit*>(name);
    QVERIFY2(e, qPrintable(name));
    QCOMPARE(e->text(), text);
    QCOMPARE(typingLimit(e), limit);
    QCOMPARE(e->accessibleName(), label);
    // isHidden reads the widget's own flag, which is set even before the window is shown.
    // isVisible would be false for every box here, because the form never appears.
    QCOMPARE(!e->isHidden(), visible);
}

void MainWindowTest::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Read_numbers") << "Read_numbers" << "Считать" << true << true;
    QTest::newRow("Erase_numbers") << "Erase_numbers" << "Стереть" << true << true;
    QTest::newRow("Add") << "Add" << "Добавить" << true << true;
    QTest::newRow("Del") << "Del" << "Удалить" << true << true;
    // Connect and Disconnect start disabled, and so do the firmware page's Open_FW and Program.
    QTest::newRow("Connect") << "Connect" << "Соединиться" << false << true;
    QTest::newRow("Disconnect") << "Disconnect" << "Разъдиниться" << false << true;
    QTest::newRow("ChPass") << "ChPass" << "Сменить" << true << true;
    QTest::newRow("Send_APN") << "Send_APN" << "Отправить" << true << true;
    // Button1 sends the debug command and is hidden until debug mode is turned on.
    QTest::newRow("Button1") << "Button1" << "Отправить" << true << false;
    QTest::newRow("Open_FW") << "Open_FW" << "Открыть" << false << true;
    QTest::newRow("Program") << "Program" << "Обновить" << false << true;
}

void MainWindowTest::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    FormFixture f;
    // Only QToolButton children are found, so a control of the same name with another button class
    // would fail the row.
    auto* b = f->findChild<QToolButton*>(name);
    QVERIFY2(b, qPrintable(name));
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->isEnabled(), enabled);
    QCOMPARE(!b->isHidden(), visible);
}

void MainWindowTest::listsAndChecks()
{
    FormFixture f;
    // The fifteen rates run from br110 at index 0 to br256000 at index 14.
    QCOMPARE(f.widget<QComboBox>("Rate")->count(), 15);
    QCOMPARE(f.widget<QComboBox>("Rate")->itemText(0), QStringLiteral("br110"));
    QCOMPARE(f.widget<QComboBox>("Rate")->itemText(14), QStringLiteral("br256000"));
    QVERIFY(f.widget<QComboBox>("Port_Box")->isEditable());
    QCOMPARE(f.widget<QComboBox>("Port_Box")->itemText(0), QStringLiteral("COM1"));  // from the enumeration
    for (QComboBox* c : {f.widget<QComboBox>("Modem_prov"), f.widget<QComboBox>("Dev_prov")}) {
        QCOMPARE(c->count(), 3);
        QCOMPARE(c->itemText(0), QStringLiteral("Билайн"));
        QCOMPARE(c->itemText(1), QStringLiteral("МТС"));
        QCOMPARE(c->itemText(2), QStringLiteral("Теле2"));
        // Index 2 is the third entry, Теле2, in both operator lists.
        QCOMPARE(c->currentIndex(), 2);
    }
    QCOMPARE(f.widget<QComboBox>("RELE_REJ")->currentIndex(), 3);
    QCOMPARE(f.widget<QComboBox>("RELE_REJ")->currentText(), QStringLiteral("Импульс"));
    // All six check boxes start unchecked, including Debug_en, so the debug controls start hidden.
    for (QCheckBox* c : {f.widget<QCheckBox>("All_num_ch"), f.widget<QCheckBox>("SMS_ch"), f.widget<QCheckBox>("RING_ch"), f.widget<QCheckBox>("Ohrana_en"), f.widget<QCheckBox>("Input_inv"), f.widget<QCheckBox>("Debug_en")})
        QVERIFY(!c->isChecked());
    QVERIFY(f.widget<QRadioButton>("rej_but4")->isChecked());
    QCOMPARE(f.widget<QTableWidget>("Numbers")->columnCount(), 2);
    QCOMPARE(f.widget<QTableWidget>("Numbers")->horizontalHeaderItem(0)->text(), QStringLiteral("Номер телефона"));
    QCOMPARE(f.widget<QTableWidget>("Numbers")->horizontalHeaderItem(1)->text(), QStringLiteral("Номер кв."));
    QCOMPARE(f.widget<QTableWidget>("Numbers")->columnWidth(0), 100);
    QCOMPARE(f.widget<QTableWidget>("Numbers")->columnWidth(1), 70);
    QCOMPARE(f.widget<QTableWidget>("iButton")->rowCount(), 6);
    QCOMPARE(f.widget<QTableWidget>("iButton")->columnCount(), 2);
    // Row 0 of iButton holds captions as plain items, not a header, followed by the rows numbered
    // 1 to 5.
    const QStringList column0{QStringLiteral("№"), "1", "2", "3", "4", "5"};
    for (int r = 0; r < 6; ++r)
        QCOMPARE(f.widget<QTableWidget>("iButton")->item(r, 0)->text(), column0[r]);
    QCOMPARE(f.widget<QTableWidget>("iButton")->item(0, 1)->text(), QStringLiteral("Код ключа"));
    QCOMPARE(f.widget<QProgressBar>("FW_load")->minimum(), 0);
    // FW_load runs from 0 to 1000 and starts at 0.
    QCOMPARE(f.widget<QProgressBar>("FW_load")->maximum(), 1000);
    QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 0);
    // Label7 belongs to debug mode, so it starts hidden while still holding "0".
    QVERIFY(f.widget<QLabel>("Label7")->isHidden());
    QCOMPARE(f.widget<QLabel>("Label7")->text(), QStringLiteral("0"));
}

void MainWindowTest::apartmentColumnIsCentred_data()
{
    QTest::addColumn<QString>("apartment");
    QTest::newRow("one digit") << "7";
    QTest::newRow("three digits") << "300";
}

void MainWindowTest::apartmentColumnIsCentred()
{
    QFETCH(QString, apartment);
    FormFixture f;
    f->show();
    // The grab in textGaps needs painted pixels, so the test waits until the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    // A row as any part of the program adds it: plain items, no alignment.
    f.widget<QTableWidget>("Numbers")->insertRow(0);
    f.widget<QTableWidget>("Numbers")->setItem(0, 0, new QTableWidgetItem(QStringLiteral("89161234567")));
    f.widget<QTableWidget>("Numbers")->setItem(0, 1, new QTableWidgetItem(apartment));
    const TextGaps number = textGaps(f.widget<QTableWidget>("Numbers"), 0, 0);
    const TextGaps flat = textGaps(f.widget<QTableWidget>("Numbers"), 0, 1);
    // A left gap of -1 means textGaps found no pixel unlike the background.
    QVERIFY2(flat.left >= 0, "the apartment number is not drawn");
    // The text counts as centred when its two gaps differ by at most 3 px. In a cell 66 px wide
    // inside, a 6 px wide "7" gives gaps of 30 and 30.
    QVERIFY2(qAbs(flat.left - flat.right) <= 3,
             qPrintable(QStringLiteral("gaps %1 | %2").arg(flat.left).arg(flat.right)));
    // The telephone number keeps to the left, as before.
    QVERIFY(number.left >= 0);
    // Left-aligned text leaves a smaller gap on its left than on its right.
    QVERIFY2(number.left < number.right, qPrintable(QStringLiteral("gaps %1 | %2").arg(number.left).arg(number.right)));
    // The alignment is tested as a flag because the header may also carry a vertical alignment.
    QVERIFY(f.widget<QTableWidget>("Numbers")->horizontalHeader()->defaultAlignment() & Qt::AlignHCenter);
}

void MainWindowTest::typingLimitLeavesProgramTextsWhole()
{
    FormFixture f;
    f->show();
    // Text set by the program keeps all five characters, while typing stops at four, so the limit
    // acts on keyboard input only.
    f.widget<QLineEdit>("Num_dev")->setText(QStringLiteral("65535"));
    QCOMPARE(f.widget<QLineEdit>("Num_dev")->text(), QStringLiteral("65535"));  // not cut to four
    // The box is cleared and focused so that the key clicks go into an empty field.
    f.widget<QLineEdit>("Password")->clear();
    f.widget<QLineEdit>("Password")->setFocus();
    QTest::keyClicks(f.widget<QLineEdit>("Password"), QStringLiteral("123456"));
    QCOMPARE(f.widget<QLineEdit>("Password")->text(), QStringLiteral("1234"));     // typing stops at four
}

void MainWindowTest::everyControlHasAnAccessibleName()
{
    FormFixture f;
    f->show();
    // The search is recursive, so it also finds controls on hidden pages and Qt's internal
    // children.
    const QList<QWidget*> controls = f->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        // Only classes the user interacts with are checked. Plain labels and containers are left
        // out.
        const bool interactive = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractButton*>(w) || qobject_cast<QTableWidget*>(w) ||
                                 qobject_cast<QTreeWidget*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                                 qobject_cast<QProgressBar*>(w);
        // Unnamed widgets and children named with Qt's own "qt_" prefix do not belong to the form.
        if (!interactive || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
            continue;  // the edit part of a combo box is named through the combo
        // The name is read as assistive technology would read it, through the accessibility
        // interface.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(iface, qPrintable(w->objectName()));
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
    }
}

void MainWindowTest::navigation_data()
{
    // Tree entry n opens page n, and only entry 3 is the firmware page.
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("firmware");
    QTest::newRow("Редактирование") << 0 << 0 << false;
    QTest::newRow("Настройки") << 1 << 1 << false;
    QTest::newRow("Охрана") << 2 << 2 << false;
    QTest::newRow("Обновление ПО") << 3 << 3 << true;
    QTest::newRow("Объекты") << 4 << 4 << false;
}

void MainWindowTest::navigation()
{
    QFETCH(int, entry);
    QFETCH(int, page);
    QFETCH(bool, firmware);
    FormFixture f;
    // The progress is preset to 500 so that a reset to 0 can be told apart from an untouched bar.
    f.widget<QProgressBar>("FW_load")->setValue(500);
    // Polling is stopped first, so whether it is running afterwards shows what the click did.
    f.engine().Watcher->stopPolling();
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(entry));
    f->TreeViewClick();
    QCOMPARE(f->ActivePage(), page);
    QCOMPARE(f.engine().Boot().firmwarePage(), firmware);
    // With no link, every page except the firmware page starts polling again.
    QCOMPARE(f.engine().Watcher->polling(), !firmware);  // no link: polling resumes
    if (firmware) {
        QCOMPARE(f->StatusText(2), QStringLiteral("Ожидается соединение с загрузчиком..."));
        QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 0);
    } else {
        QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 500);
    }
    // Entering the firmware page again resets the progress and repeats the text.
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(3));
    f->TreeViewClick();
    // The status is cleared and the progress moved to 300, so the second click on the same current
    // entry must restore both.
    f->SetStatus(2, QString());
    f.widget<QProgressBar>("FW_load")->setValue(300);
    f->TreeViewClick();
    QCOMPARE(f.widget<QProgressBar>("FW_load")->value(), 0);
    QCOMPARE(f->StatusText(2), QStringLiteral("Ожидается соединение с загрузчиком..."));
}

void MainWindowTest::navigationWithLinkUpShowsTheModeText()
{
    FormFixture f;
    // The test access hook sets the watcher's link state directly, with no port or device.
    PortWatcherTestAccess::setLinkUp(*f.engine().Watcher, true);
    f.engine().Watcher->stopPolling();
    f.widget<QTreeWidget>("TreeView")->setCurrentItem(f.widget<QTreeWidget>("TreeView")->topLevelItem(1));
    f->TreeViewClick();
    // With the link up, navigation leaves polling stopped, unlike the no-link case in navigation.
    QVERIFY(!f.engine().Watcher->polling());
    const QString direct = f->StatusText(2);
    QCOMPARE(direct, QStringLiteral("Coeдинение установлено: \"Велтора\""));
    // toLatin1 turns characters outside Latin-1, such as Cyrillic, into '?', so this equality
    // holds only for Latin letters.
    QCOMPARE(direct.left(3).toLatin1(), QByteArray("Coe"));  // Latin C, o, e
    // Leaving direct mode switches the text to the modem variant.
    PortWatcherTestAccess::setDirectMode(*f.engine().Watcher, false);
    f->TreeViewClick();
    QCOMPARE(f->StatusText(2), QStringLiteral("Coeдинение установлено: модем"));
}

void MainWindowTest::controlsSitOnTheirPages_data()
{
    // Each row names a page widget and the controls that must sit inside it.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("list") << "TabSheet1"
                          << QStringList{"Numbers", "List_caption", "Find_number", "Number_ab", "Kv", "Read_numbers",
                                         "Erase_numbers", "Add", "Del", "Number_device", "Password", "Connect",
                                         "Disconnect"};
    QTest::newRow("settings") << "TabSheet2"
                              << QStringList{"Port_Box", "Rate", "Serv_port", "New_pass", "ChPass", "Modem_prov",
                                             "Dev_prov", "Send_APN", "All_num_ch", "SMS_ch", "RING_ch", "RELE_REJ",
                                             "Debug_en", "Label12", "Comand_box", "Button1"};
    QTest::newRow("guard") << "TabSheet3"
                           << QStringList{"Ohrana_en", "iButton", "Oh_num", "Num_dev", "Input_inv", "T_in", "T_out",
                                          "T_mem", "rej_but1", "rej_but2", "rej_but3", "rej_but4"};
    QTest::newRow("firmware") << "TabSheet4" << QStringList{"Firmware_file", "Open_FW", "Program", "FW_load"};
}

void MainWindowTest::controlsSitOnTheirPages()
{
    QFETCH(QString, page);
    QFETCH(QStringList, controls);
    FormFixture f;
    const QWidget* onPage = f.widget<QWidget>(qPrintable(page));
    QVERIFY(onPage);
    for (const QString& name : controls) {
        // One control of the name in the whole window, on its own page.
        QCOMPARE(f->findChildren<QWidget*>(name).size(), 1);
        // findChild is recursive, so a control inside a group box on the page is still found.
        QVERIFY2(onPage->findChild<QWidget*>(name), qPrintable(name));
    }
}

void MainWindowTest::clickOnEmptyTreeAreaChangesNothing_data()
{
    // With -1 no entry is clicked first, and the start page, page 0, is expected throughout.
    QTest::addColumn<int>("entry");  // the entry clicked first; -1: none, the start page
    QTest::newRow("start page") << -1;
    QTest::newRow("Охрана") << 2;
    QTest::newRow("Обновление ПО") << 3;
}

void MainWindowTest::clickOnEmptyTreeAreaChangesNothing()
{
    QFETCH(int, entry);
    FormFixture f;
    f->show();
    QTreeWidget* tree = f.widget<QTreeWidget>("TreeView");
    if (entry >= 0) {
        // A real mouse press at the entry's centre goes through the same path as a user's click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(entry)).center());
        QCoreApplication::processEvents();
        QCOMPARE(f->ActivePage(), entry);
    }
    f.engine().Watcher->stopPolling();  // a click taken for navigation would start polling again
    // "x" serves as a marker: navigation that ran would rewrite the status, and the marker would
    // be lost.
    f->SetStatus(2, QStringLiteral("x"));
    // The selection, current item and firmware flag are taken before the clicks on the empty area,
    // to compare afterwards.
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    QTreeWidgetItem* current = tree->currentItem();
    const bool firmwarePage = f.engine().Boot().firmwarePage();

    // The point lies in viewport coordinates. The next line confirms that no entry is under it, so
    // the test checks its own assumption.
    const QPoint empty(50, 370);
    QVERIFY(!tree->itemAt(empty));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, empty);
    // A double click is also tried, since it is a separate event from a single click.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, empty);
    QCoreApplication::processEvents();
    // qMax maps -1 to the start page 0, while entries 2 and 3 must stay on pages 2 and 3.
    QCOMPARE(f->ActivePage(), qMax(entry, 0));
    QCOMPARE(tree->selectedItems(), selected);
    if (current)  // before any choice the view may take its first entry as current when it gets the focus
        QCOMPARE(tree->currentItem(), current);
    QCOMPARE(f.engine().Boot().firmwarePage(), firmwarePage);
    QVERIFY(!f.engine().Watcher->polling());
    QCOMPARE(f->StatusText(2), QStringLiteral("x"));

    // A real click on an entry still navigates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(1)).center());
    QCoreApplication::processEvents();
    QCOMPARE(f->ActivePage(), 1);
    QCOMPARE(f.engine().Boot().firmwarePage(), false);
}

void MainWindowTest::questionBoxAnswersYesOnlyForDa_data()
{
    // Enter presses the box's default button.
    QTest::addColumn<QString>("press");  // a button's caption, or "Esc"
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << QStringLiteral("Да") << true;
    QTest::newRow("Нет") << QStringLiteral("Нет") << false;
    QTest::newRow("Esc") << QStringLiteral("Esc") << false;
    // Enter answers no, so the default button must be Нет.
    QTest::newRow("Enter: the default") << QStringLiteral("Enter") << false;
}

void MainWindowTest::questionBoxAnswersYesOnlyForDa()
{
    // The real box, answered from inside its own modal loop.
    QFETCH(QString, press);
    QFETCH(bool, yes);
    QStringList captions;
    QString text;
    // The zero timer fires only once question's modal loop is running events, so the active modal
    // widget is then the box. The captured locals outlive the call because question blocks until
    // the box is answered.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        // The captions are collected before any button is pressed, while the box still exists.
        for (QAbstractButton* b : box->buttons())
            captions << b->text();
        if (press == QLatin1String("Esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == QLatin1String("Enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press)
                    b->click();
    });
    // Real dialogs are used here instead of the fixture's recording ones, so an actual QMessageBox
    // appears.
    Dialogs real;
    QCOMPARE(real.question(nullptr, QStringLiteral("Прервать обновление ПО?")), yes);
    QCOMPARE(text, QStringLiteral("Прервать обновление ПО?"));
    // Sorting makes the check independent of the order the platform gives the buttons.
    captions.sort();
    QCOMPARE(captions, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
}

void MainWindowTest::debugModeShowsAndHidesItsControls()
{
    FormFixture f;
    // Five widgets belong to debug mode: two labels, the command box and its button, plus Label11
    // and Label7.
    QList<QWidget*> debugOnly{f.widget<QLabel>("Label12"), f.widget<QLineEdit>("Comand_box"), f.widget<QToolButton>("Button1"), f.widget<QLabel>("Label11"), f.widget<QLabel>("Label7")};
    // Checking the box switches the engine's Debug_mode to 1, and unchecking it switches it back
    // to 0.
    f.widget<QCheckBox>("Debug_en")->setChecked(true);
    QCOMPARE(f.engine().Debug_mode, std::uint8_t(1));
    for (QWidget* w : debugOnly)
        QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
    f.widget<QCheckBox>("Debug_en")->setChecked(false);
    QCOMPARE(f.engine().Debug_mode, std::uint8_t(0));
    for (QWidget* w : debugOnly)
        QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
}

void MainWindowTest::debugCommandSendsTextAndCarriageReturn()
{
    FormFixture f;
    // An open port is needed so that the command's bytes are written and recorded by the fixture.
    f.engine().Open_port(QStringLiteral("COM1"));
    f.widget<QCheckBox>("Debug_en")->setChecked(true);
    // Log lines from opening the port and enabling debug mode are discarded, so the next takeLog
    // holds only the echo.
    f.takeLog();
    // Comand_box starts with "AT", so one click writes "AT" followed by a carriage return.
    f.widget<QToolButton>("Button1")->click();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{QByteArray("AT\r")});
    // Echoed as one log line: the carriage return ends it, with no empty line after.
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("AT")});
    // Cyrillic is sent as Windows-1251 bytes; 98 characters is the most that fits.
    f.widget<QLineEdit>("Comand_box")->setText(QStringLiteral("Ж") + QString(97, QLatin1Char('x')));
    f.widget<QToolButton>("Button1")->click();
    const QList<QByteArray> w = f.takeWrites();
    QCOMPARE(w.size(), 1);
    QCOMPARE(w[0].size(), 99);
    // 0xC6 is the single Windows-1251 byte for Ж.
    QCOMPARE(quint8(w[0][0]), quint8(0xC6));
    QCOMPARE(w[0].back(), '\r');
}

void MainWindowTest::debugCommandTooLongIsRefused()
{
    FormFixture f;
    f.engine().Open_port(QStringLiteral("COM1"));
    // 99 characters is one more than the 98 allowed.
    f.widget<QLineEdit>("Comand_box")->setText(QString(99, QLatin1Char('A')));
    f.takeLog();
    // Debug mode is left off. click() fires the enabled button even while it is hidden, so the
    // refusal comes from the length check alone.
    f.widget<QToolButton>("Button1")->click();
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Команда не отправлена: длиннее 98 символов")});
}

void MainWindowTest::handlerErrorsReachTheErrorDisplayAndTheProgramGoesOn()
{
    FormFixture f;
    // The message of a std::exception reaches the error display, and the second call shows that
    // the program runs on after a handler throws.
    f->Guard([] { throw std::runtime_error("boom"); });
    // A thrown value that is not a std::exception is reported with an empty message, the second
    // entry of the list.
    f->Guard([] { throw 42; });
    QCOMPARE(f.dialogs().errors, QStringList({QStringLiteral("boom"), QString()}));
}

void MainWindowTest::aboutBoxShowsModallyWithTitleAndOk()
{
    FormFixture f;
    // The fixture's dialogs record the modal show instead of running a modal loop, so trigger
    // returns at once.
    f.widget<QAction>("N4")->trigger();
    QCOMPARE(f.dialogs().shownModal.size(), 1);
    QDialog* about = f.dialogs().shownModal[0];
    // The box shown is the fixture's single About box, not a new dialog.
    QCOMPARE(about, static_cast<QDialog*>(&f.aboutBox()));
    QCOMPARE(about->windowTitle(), QStringLiteral("О программе..."));
    // The button is found by its object name, and its caption must also read OK.
    auto* ok = about->findChild<QPushButton*>(QStringLiteral("OK"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    bool titleShown = false;
    for (QLabel* l : about->findChildren<QLabel*>())
        titleShown |= l->text() == QStringLiteral("Ключ GSM KM-RT-5 \"Велтора\"");
    QVERIFY(titleShown);
    // The box is shown without a modal loop, so the click on OK has something to hide.
    about->show();
    ok->click();
    QVERIFY(!about->isVisible());
}

void MainWindowTest::titlesCarryNoProgramNameSuffix()
{
    // StartedUp applies the program's own start-up settings and undoes them when the test ends.
    StartedUp app;
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Ключ GSM KM-RT-5 \"Велтора\""));
    // Qt appends the display name, once one has been set, to the title of
    // every window and dialog. While none is set it follows the application's
    // name; a display name fixed at start-up would stay behind here.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    // The display name follows the application name while no display name is set. Had start-up
    // fixed one, it would still read the program's name here instead of "probe".
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));

    FormFixture f;
    // A display name would add a suffix to the title, so an exact title shows that none is set.
    QCOMPARE(f->windowTitle(), QStringLiteral("Ключ GSM KM-RT-5 \"Велтора\""));
    QCOMPARE(f.aboutBox().windowTitle(), QStringLiteral("О программе..."));
}

void MainWindowTest::windowsOpenCentredOnTheScreen()
{
    FormFixture f;
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    // The Manhattan length is |dx| + |dy|, so an offset of (1, 1) passes while (2, 1) fails.
    QVERIFY2(offCentre(&f.form()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("main window at %1,%2").arg(f->x()).arg(f->y())));
    // The About box is centred on the screen, not on the main window, which
    // the user may have moved to a corner.
    f->move(f->screen()->availableGeometry().topLeft());
    f.widget<QAction>("N4")->trigger();
    QDialog* about = &f.aboutBox();
    QVERIFY2(offCentre(about).manhattanLength() <= 2,
             qPrintable(QStringLiteral("About box at %1,%2").arg(about->x()).arg(about->y())));
    // Each time it opens, after being moved away.
    about->move(0, 0);
    f.widget<QAction>("N4")->trigger();
    QVERIFY(offCentre(about).manhattanLength() <= 2);
    // The main window stays where the user put it when it is shown again.
    const QPoint moved = f->screen()->availableGeometry().topLeft() + QPoint(10, 10);
    f->move(moved);
    f->hide();
    f->show();
    // Hiding and showing again must not centre the window again.
    QCOMPARE(f->pos(), moved);
}

void MainWindowTest::qtOwnTextsAreRussian_data()
{
    // The where column picks the source of the text: a message box, a line edit's context menu, or
    // a file dialog.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::newRow("message box, Cancel") << "box" << "Cancel" << "Отмена";
    QTest::newRow("message box, Yes") << "box" << "Yes" << "&Да";
    QTest::newRow("message box, Close") << "box" << "Close" << "Закрыть";
    QTest::newRow("edit menu, Copy") << "menu" << "&Copy" << "&Копировать";
    QTest::newRow("edit menu, Paste") << "menu" << "&Paste" << "В&ставить";
    QTest::newRow("edit menu, Select All") << "menu" << "Select All" << "Выделить всё";
    QTest::newRow("open dialog title") << "file" << "Open" << "Открыть";
}

void MainWindowTest::qtOwnTextsAreRussian()
{
    QFETCH(QString, where);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    // StartedUp installs the program's translators. Without them Qt's texts would keep their
    // English source strings.
    StartedUp app;
    QStringList shown;
    if (where == QLatin1String("box")) {
        // The map turns the row's English caption into the standard button that shows it.
        const QMap<QString, QMessageBox::StandardButton> buttons{
            {QStringLiteral("Cancel"), QMessageBox::Cancel},
            {QStringLiteral("Yes"), QMessageBox::Yes},
            {QStringLiteral("Close"), QMessageBox::Close}};
        QMessageBox box;
        box.setStandardButtons(buttons.value(english));
        shown << box.button(buttons.value(english))->text();
    } else if (where == QLatin1String("menu")) {
        // Selected text makes the menu's copy and cut entries meaningful, but all actions are read
        // whatever their state.
        QLineEdit edit(QStringLiteral("12345"));
        edit.selectAll();
        // createStandardContextMenu hands ownership of the menu to the caller, so the unique_ptr
        // deletes it.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        for (QAction* a : menu->actions())
            shown << a->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
    } else {
        QFileDialog dialog;
        // Qt's own widget dialog is used so that its title comes from Qt's translations, not from
        // the platform's dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        shown << dialog.windowTitle();
    }
    QVERIFY2(shown.contains(russian), qPrintable(shown.join(QLatin1String(" | "))));
    // The English source must be gone, not merely joined by its Russian counterpart.
    QVERIFY(!shown.contains(english));
}

void MainWindowTest::exitClosesTheWindow()
{
    FormFixture f;
    f->show();
    QVERIFY(f->isVisible());
    // N5 is the Выход entry, and triggering it must hide the window.
    f.widget<QAction>("N5")->trigger();
    QVERIFY(!f->isVisible());
}

// QTEST_MAIN creates the application and runs every private slot in declaration order, feeding
// each test the rows of its _data slot.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
