// The list of numbers on the first page: files of numbers opened and saved
// through the "Номера" menu, the caption over the list, sorting, the search,
// a click on a row, Enter in the apartment box, and the add, delete and
// erase buttons, whose changes show only once the key confirms them.

#include "support/engine_fixture.h"
#include "support/file_size_limit.h"
#include "support/form_fixture.h"
#include "support/test_files.h"

#include "engine/files/numbers_csv.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
// Logged when a key command is tried before connectKey has made the key ready; the erase test
// expects it alone, with no question asked first.
const QString kNotReady = QStringLiteral("Установите соединение");
// Logged when a number command or the password change is tried while an add, delete or erase still
// waits for the key's answer, or for its time-out.
const QString kWait = QStringLiteral("Дождитесь ответа ключа на предыдущую команду");
// The one question the erase button asks; the erase test checks that it is the only question
// asked.
const QString kEraseQuestion = QStringLiteral("Удалить все номера из ключа?");

// The key found on the cable, or through the modem and connected to its server.
void connectKey(FormFixture& f, bool modem = false)
{
    f.openPort();
    f.openPort();
    // On the cable the key answers with its name; through the modem the port first gets the
    // modem's "OK", and the key's connection arrives later as "REMOTE CONNECT".
    f.deliver(modem ? QByteArray("AT\r\r\nOK\r\n") : QByteArray("VELTORA\r\n"));
    f.passPauses();
    // Through the modem the fixture must see the key being called before the connect line is
    // delivered, so that the line answers that call.
    if (modem) {
        awaitKeyCall(f.engine());
        f.deliver("\r\nREMOTE CONNECT\r\n");
        f.passPauses();
    }
    f.openPort();
    // Every test that calls this helper relies on a ready key; if it is not ready, the later
    // commands would only log kNotReady.
    QVERIFY(f.engine().Link_state().keyReady);
    // The connection's own writes and log lines are dropped, so a test's takeWrites and takeLog
    // hold only what the test caused.
    f.takeWrites();
    f.takeLog();
}

// One number-list frame as the key sends it: ten digits without the leading
// 8 and the apartment, high byte first, for each number.
QByteArray frame(char kind, const QList<KeyNumber>& numbers)
{
    // The first payload byte is the frame kind: the tests use 'N' for a frame with more to follow
    // and 'E' for the last one.
    QByteArray payload(1, kind);
    for (const KeyNumber& n : numbers) {
        // mid(1) drops the first digit, and leftJustified with truncation makes the field exactly
        // 10 bytes, padded with NUL if shorter. For "89161111111" the field is "9161111111".
        payload += n.number.mid(1).toLatin1().leftJustified(10, '\0', true);
        // The apartment takes two bytes, so only 0 to 65535 fits. For 100 the bytes are 0x00 and
        // 0x64; for 300 they are 0x01 and 0x2C.
        payload += char(n.apartment >> 8);
        payload += char(n.apartment & 0xFF);
    }
    // '@' is the end mark; eachFactReachesTheWindowOnceFromItsJob replaces it to build a frame the
    // form rejects.
    payload += '@';
    // The length counts the whole payload. For one number: 1 kind byte + 10 digits + 2 apartment
    // bytes + 1 end mark = 14, giving "+IPD,14:" followed by the payload.
    return "+IPD," + QByteArray::number(payload.size()) + ':' + payload;
}

// The list read from the key: the button, then the key's one frame.
void readFromKey(FormFixture& f, const QList<KeyNumber>& numbers)
{
    // The read starts the same way on the cable and through the modem; only the closing READOK
    // depends on the mode, below.
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    f.deliver(frame('E', numbers));
    f.passPauses();
    // The key's answer to the acknowledgement of its last frame; through the
    // modem it comes under the modem's receive header, as all the key says.
    f.deliver(f.engine().Watcher->directMode() ? QByteArray("READOK\r\n") : QByteArray("\r\n+IPD,8:READOK\r\n"));
    f.passPauses();
    // The read request and the acknowledgements are dropped, so the caller's takeWrites sees only
    // its own commands.
    f.takeWrites();
    f.takeLog();
}

// A row as the tests compare it, number and apartment joined by one space, e.g. "89161111111 100".
// It reads the cells as they are shown, so it follows the table's current sort.
QString rowText(const QTableWidget* list, int row)
{
    return list->item(row, 0)->text() + u' ' + list->item(row, 1)->text();
}

// Every row of the list in the order shown, hidden rows included.
QStringList rows(FormFixture& f)
{
    QStringList out;
    for (int r = 0; r < f.widget<QTableWidget>("Numbers")->rowCount(); ++r)
        out << rowText(f.widget<QTableWidget>("Numbers"), r);
    return out;
}

// The rows the search leaves visible, in the order shown.
QStringList visibleRows(FormFixture& f)
{
    QStringList out;
    for (int r = 0; r < f.widget<QTableWidget>("Numbers")->rowCount(); ++r)
        if (!f.widget<QTableWidget>("Numbers")->isRowHidden(r))
            out << rowText(f.widget<QTableWidget>("Numbers"), r);
    return out;
}

// A real click on a column's header, as the user sorts.
void clickHeader(FormFixture& f, int column)
{
    // Sections are placed by viewport position, so the point stays right after any scroll. The
    // tests that click a header show the form first, so the header has its laid-out size.
    QHeaderView* header = f.widget<QTableWidget>("Numbers")->horizontalHeader();
    // The point is the middle of the section, horizontally and vertically, so the click lands on
    // that column and not on a section edge.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so comparing it with the expected bytes fails the
    // test instead of stopping it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void openList(FormFixture& f, const QString& path)
{
    // The fake dialog returns this path on the next open request, and the action reads it at once.
    // Each call therefore opens exactly the given file.
    f.dialogs().nextOpenFile = path;
    f.widget<QAction>("Open_list")->trigger();
}

// The apartments 100, 2 and 10 are in neither numeric nor text order, so a sort by apartment
// changes the row order, and a numeric sort differs from a text sort.
const QList<KeyNumber> kThree{{"89161111111", 100}, {"89032222222", 2}, {"89263333333", 10}};
} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table of rows for the
// slot of the same name, and each row runs that slot once with a fresh FormFixture.
class NumberListTest : public QObject {
    Q_OBJECT
private slots:
    void openingAFile_data();
    void openingAFile();
    void openingASheetWithTitleRows();
    void captionCountsWithPluralForms_data();
    void captionCountsWithPluralForms();
    void savingWritesTheListAsShown();
    void savingThatFailsIsLogged_data();
    void savingThatFailsIsLogged();
    void sortingByEitherColumn_data();
    void sortingByEitherColumn();
    void searchNarrowsTheList_data();
    void searchNarrowsTheList();
    void rowsArrivingDuringAReadKeepTheSortAndTheSearch();
    void clickingARowFillsTheBoxes();
    void enterInTheApartmentBoxAdds();
    void eraseAsksAndWaitsForTheKey_data();
    void eraseAsksAndWaitsForTheKey();
    void addAndDeleteFollowTheKeysReply_data();
    void addAndDeleteFollowTheKeysReply();
    void oneNumberCommandAtATime();
    void unansweredCommandTimesOut_data();
    void unansweredCommandTimesOut();
    void repliesNobodyWaitsForChangeNothing();
    void framesNoReadAskedForChangeNothing();
    void eachFactReachesTheWindowOnceFromItsJob();
    void aFileOpenedDuringAReadKeepsItsRows();
    void listThatNeverEndsLeavesNoRows();
    void typedNumbersBeginningWith7GoOutAsTheKeyListsThem();
};

void NumberListTest::openingAFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The answers the fake dialogs give, in order, to the box over bad lines; an empty list means
    // the test expects no box to ask.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QStringList>("problemLines");  // lines of the box over the bad lines; empty: no box
    QTest::addColumn<QString>("fileProblem");       // part of the one message; empty: no message
    QTest::addColumn<QStringList>("rows");          // the list afterwards

    // readFromKey in the test loads this one row first, so a file that is refused must leave it,
    // and its caption, as they were.
    const QStringList before{"89990000000 5"};  // what the list held before the file
    // A header row and CRLF endings are accepted. "+7 903 222-22-22" becomes 89032222222 and
    // apartment "010" becomes 10, as goodRows shows.
    const QByteArray good = "Номер телефона;Номер кв.\r\n89161111111;100\r\n+7 903 222-22-22;2\r\n89263333333;010\r\n";
    const QStringList goodRows{"89161111111 100", "89032222222 2", "89263333333 10"};
    const QByteArray mixed = "89161111111;100\n8916111111;3\n89032222222;2\n89044444444;abc\n";
    const QStringList mixedProblems{QStringLiteral("Строка 2: в номере \"8916111111\" 10 цифр, а нужно 11"),
                                    QStringLiteral("Строка 4: номер квартиры \"abc\" должен быть числом от 0 до 65535")};

    QTest::newRow("good file: no question") << good << QList<bool>{} << QStringList{} << QString() << goodRows;
    QTest::newRow("bad lines, go on without them")
        << mixed << QList<bool>{true} << mixedProblems << QString()
        << QStringList{"89161111111 100", "89032222222 2"};
    // A cancel in the box drops the whole file: the list and the caption stay as they were before.
    QTest::newRow("bad lines, cancel") << mixed << QList<bool>{false} << mixedProblems << QString() << before;
    QTest::newRow("empty file") << QByteArray() << QList<bool>{} << QStringList{} << QStringLiteral("пуст") << before;
    QTest::newRow("binary file") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0", 10) << QList<bool>{} << QStringList{}
                                 << QStringLiteral("двоичные данные") << before;
    QTest::newRow("over 1 MiB") << QByteArray(numbers_csv::kMaxBytes + 1, '8') << QList<bool>{} << QStringList{}
                                << QStringLiteral("больше 1 МиБ") << before;
    // With no good line there is no box to ask, although an answer is queued; only the single
    // message appears, and the list stays.
    QTest::newRow("no good line") << QByteArray("8916;1\nabc;2\n") << QList<bool>{true} << QStringList{}
                                  << QStringLiteral("нет ни одной правильной строки") << before;
}

void NumberListTest::openingAFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<bool>, answers);
    QFETCH(QStringList, problemLines);
    QFETCH(QString, fileProblem);
    QFETCH(QStringList, rows);
    FormFixture f;
    connectKey(f);
    // A list read from the key sets a caption that differs from any file's caption. That lets the
    // end of the test tell whether the file replaced the list.
    readFromKey(f, {{"89990000000", 5}});
    const QString captionBefore = f.widget<QLabel>("List_caption")->text();
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("list.csv"), bytes);
    // The queued answers are used up in order by the list box that asks about bad lines.
    f.dialogs().answers = answers;

    openList(f, path);

    // The open dialog's filter offers CSV files and then every file; the filter is read from what
    // the fake dialogs saw for this open.
    QVERIFY(f.dialogs().lastFilter.contains(QStringLiteral("|*.csv")));
    QVERIFY(f.dialogs().lastFilter.endsWith(QStringLiteral("|*")));  // and every file
    QCOMPARE(::rows(f), rows);
    // Opening a file only changes the window; nothing goes to the key, even though it is
    // connected.
    QVERIFY(f.takeWrites().isEmpty());  // opening sends nothing
    if (problemLines.isEmpty()) {
        QVERIFY(f.dialogs().listBoxes.isEmpty());
    } else {
        QCOMPARE(f.dialogs().listBoxes.size(), 1);
        const FakeDialogs::ListBox& box = f.dialogs().listBoxes.constFirst();
        QCOMPARE(box.lines, problemLines);
        QVERIFY2(box.text.contains(QStringLiteral("2 строки с ошибками")), qPrintable(box.text));
        QCOMPARE(box.goOn, QStringLiteral("Продолжить без них"));
        QCOMPARE(box.stop, QStringLiteral("Отмена"));
    }
    if (fileProblem.isEmpty()) {
        QVERIFY(f.dialogs().messages.isEmpty());
    } else {
        QCOMPARE(f.dialogs().messages.size(), 1);
        QVERIFY2(f.dialogs().messages[0].startsWith(QStringLiteral("Файл ") + path + u':'),
                 qPrintable(f.dialogs().messages[0]));
        QVERIFY2(f.dialogs().messages[0].contains(fileProblem), qPrintable(f.dialogs().messages[0]));
    }
    // The list is unchanged exactly when the file was refused or cancelled; then the caption must
    // be the key's caption kept from before. Otherwise it names the file and the count in the
    // right plural form.
    if (rows == QStringList{"89990000000 5"})
        QCOMPARE(f.widget<QLabel>("List_caption")->text(), captionBefore);
    else
        QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("Из файла list.csv: ") + (rows.size() == 3 ? "3 номера" : "2 номера"));
}

// A building's sheet as a spreadsheet saves it: two title rows above the
// header are no bad lines; when the file has a bad line, the box over it
// counts them, and names the bad line by the file's own line number.
void NumberListTest::openingASheetWithTitleRows()
{
    // The header row names the columns in a different order from the one saved, with an extra
    // column. "89032222222.0", as a spreadsheet may write a number, still loads as 89032222222.
    const QByteArray clean = "Дом 5, корп. 2, подъезд 1 — список;;\r\nна 01.02.2024;;\r\nКв.;Телефон;ФИО\r\n"
                             "12;89161111111;Иванов\r\n2;89032222222.0;Петров\r\n";
    FormFixture f;
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("list.csv"), clean);
    openList(f, path);
    QVERIFY(f.dialogs().listBoxes.isEmpty());
    QVERIFY(f.dialogs().messages.isEmpty());
    QCOMPARE(::rows(f), (QStringList{"89161111111 12", "89032222222 2"}));

    const QString withBadLine = writeFile(dir, QStringLiteral("bad.csv"), clean + "3;8926333;Сидоров\r\n");
    f.dialogs().answers = {true};
    openList(f, withBadLine);
    QCOMPARE(f.dialogs().listBoxes.size(), 1);
    const FakeDialogs::ListBox& box = f.dialogs().listBoxes.constFirst();
    QCOMPARE(box.text, QStringLiteral("Файл %1: 2 номера, 1 строка с ошибкой, пропущены 2 строки над заголовком")
                           .arg(withBadLine));
    // "8926333" has 7 digits, and the message counts them; the good rows still load after the
    // answer to go on.
    QCOMPARE(box.lines, QStringList{QStringLiteral("Строка 6: в номере \"8926333\" 7 цифр, а нужно 11")});
    QCOMPARE(::rows(f), (QStringList{"89161111111 12", "89032222222 2"}));
}

void NumberListTest::captionCountsWithPluralForms_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("caption");
    // The rows test every ending that picks a different word form: 1 and 21 take one form; 2, 4
    // and 22 take a second; 0, 5, 11, 12 and 25 take a third. 11 and 12 check that the teens do
    // not follow their last digit.
    QTest::newRow("0") << 0 << QStringLiteral("В ключе: 0 номеров");
    QTest::newRow("1") << 1 << QStringLiteral("В ключе: 1 номер");
    QTest::newRow("2") << 2 << QStringLiteral("В ключе: 2 номера");
    QTest::newRow("4") << 4 << QStringLiteral("В ключе: 4 номера");
    QTest::newRow("5") << 5 << QStringLiteral("В ключе: 5 номеров");
    QTest::newRow("11") << 11 << QStringLiteral("В ключе: 11 номеров");
    QTest::newRow("12") << 12 << QStringLiteral("В ключе: 12 номеров");
    QTest::newRow("21") << 21 << QStringLiteral("В ключе: 21 номер");
    QTest::newRow("22, two frames") << 22 << QStringLiteral("В ключе: 22 номера");
    QTest::newRow("25, two frames") << 25 << QStringLiteral("В ключе: 25 номеров");
}

void NumberListTest::captionCountsWithPluralForms()
{
    QFETCH(int, count);
    QFETCH(QString, caption);
    FormFixture f;
    // Before any read, and after a read that could not be sent, the list
    // comes from nowhere.
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В списке: 0 номеров"));
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    // A read with no connection only logs kNotReady, and the caption still shows a list of unknown
    // origin.
    QCOMPARE(f.takeLog(), QStringList{kNotReady});
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В списке: 0 номеров"));

    connectKey(f);
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    // Numbers are "8916" plus i padded to seven digits, always 11 digits, with apartment i, so
    // each row is distinct.
    QList<KeyNumber> numbers;
    for (int i = 0; i < count; ++i)
        numbers << KeyNumber{QStringLiteral("8916%1").arg(i, 7, 10, QLatin1Char('0')), i};
    // A frame holds at most 21 numbers.
    for (qsizetype from = 0; from < numbers.size(); from += 21) {
        // For 22 numbers: from 0, 0 + 21 >= 22 is false, so 21 numbers go as 'N'; from 21, 42 >=
        // 22 is true, so the last one goes as 'E'. For a count of 0 no frame is sent, so the
        // caption comes only from the read having started.
        f.deliver(frame(from + 21 >= numbers.size() ? 'E' : 'N', numbers.mid(from, 21)));
        f.passPauses();
    }
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), count);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), caption);
}

void NumberListTest::savingWritesTheListAsShown()
{
    FormFixture f;
    // The form is shown so that clickHeader can hit a laid-out header.
    f->show();
    QTemporaryDir dir;
    // The input is built with numbers_csv::write, so the saved file can be compared byte for byte
    // with that same writer's output.
    openList(f, writeFile(dir, QStringLiteral("in.csv"), numbers_csv::write(kThree)));
    clickHeader(f, 1);  // by apartment: 2, 10, 100
    f.widget<QLineEdit>("Find_number")->setText(QStringLiteral("916"));  // the search only hides rows: all are saved
    QCOMPARE(visibleRows(f), QStringList{"89161111111 100"});

    // A name without an extension gets ".csv"; the dialog offers the opened file.
    f.dialogs().nextSaveFile = dir.filePath(QStringLiteral("out"));
    // The save follows the shown sort, and it ignores the search, which only hides rows.
    f.widget<QAction>("Save_list")->trigger();
    // The save dialog starts from the file the list came from.
    QCOMPARE(f.dialogs().lastFileName, dir.filePath(QStringLiteral("in.csv")));
    QVERIFY(f.dialogs().lastFilter.contains(QStringLiteral("|*.csv")));
    const QList<KeyNumber> sorted{{"89032222222", 2}, {"89263333333", 10}, {"89161111111", 100}};
    // The save wrote "out.csv", not "out": the extension was added, and the content is in
    // apartment order 2, 10, 100.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out.csv"))), numbers_csv::write(sorted));
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Список сохранен в файл out.csv: 3 номера")});

    // What was saved opens again as the same list.
    openList(f, dir.filePath(QStringLiteral("out.csv")));
    // Opening the saved file gives back the same numbers in the same order, which shows the save
    // can be read back.
    QCOMPARE(f->numbersPage().List_numbers(), sorted);

    // An empty list asks for no file.
    FormFixture empty;
    empty.widget<QAction>("Save_list")->trigger();
    QCOMPARE(empty.takeLog(), QStringList{QStringLiteral("Список пуст: сохранять нечего")});
    // With an empty list the save stops before any file dialog, so the dialog never saw a filter.
    QVERIFY(empty.dialogs().lastFilter.isEmpty());
}

void NumberListTest::savingThatFailsIsLogged_data()
{
    QTest::addColumn<QString>("target");   // under the temporary folder
    QTest::addColumn<QString>("problem");
    // '@' stands for the temporary folder, which is only known once the test runs; the test
    // replaces it before comparing the message.
    QTest::newRow("folder that does not exist") << "missing/list.csv" << "нет папки @/missing";
    QTest::newRow("a folder, not a file") << "folder.csv" << "это папка, а не файл";
    QTest::newRow("the disk fills up") << "in.csv" << "превышен допустимый размер файла";
}

void NumberListTest::savingThatFailsIsLogged()
{
    QFETCH(QString, target);
    QFETCH(QString, problem);
    FormFixture f;
    QTemporaryDir dir;
    // A folder named like a CSV file, which the second row then tries to save over.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
    openList(f, writeFile(dir, QStringLiteral("in.csv"), numbers_csv::write(kThree)));
    f.takeLog();
    f.dialogs().nextSaveFile = dir.filePath(target);
    // The folder path goes into the expected text only now, because QTemporaryDir picks it per
    // run.
    problem.replace(u'@', dir.path());
    {
        // Saved over the list it came from: a full disk leaves that whole.
        const FileSizeLimit disk(target == QLatin1String("in.csv") ? 20 : RLIM_INFINITY);
        f.widget<QAction>("Save_list")->trigger();
    }
    // The same text must reach both the log and a message box, and no error dialog.
    const QString said = QStringLiteral("Не удается сохранить файл %1: %2").arg(dir.filePath(target), problem);
    QCOMPARE(f.takeLog(), QStringList{said});
    QCOMPARE(f.dialogs().messages, QStringList{said});
    QVERIFY(f.dialogs().errors.isEmpty());
    // Each failed save, including the one over in.csv itself, must leave that file byte for byte
    // as it was before.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("in.csv"))), numbers_csv::write(kThree));
}

void NumberListTest::sortingByEitherColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("order");
    // The two rows with apartment 2 test ties: in every apartment sort they keep the key's order,
    // 89032222222 before 89030000000.
    const QStringList keyOrder{"89161111111 100", "89032222222 2", "89263333333 10", "89030000000 2"};
    QTest::newRow("no click: the key's order") << 0 << 0 << keyOrder;
    // Numerically: as texts "10" and "100" would come before "2".
    QTest::newRow("apartment, ascending")
        << 1 << 1 << QStringList{"89032222222 2", "89030000000 2", "89263333333 10", "89161111111 100"};
    // Descending reverses the apartments but not the tie, which still keeps the key's order.
    QTest::newRow("apartment, descending")
        << 1 << 2 << QStringList{"89161111111 100", "89263333333 10", "89032222222 2", "89030000000 2"};
    QTest::newRow("number, ascending")
        << 0 << 1 << QStringList{"89030000000 2", "89032222222 2", "89161111111 100", "89263333333 10"};
    QTest::newRow("number, descending")
        << 0 << 2 << QStringList{"89263333333 10", "89161111111 100", "89032222222 2", "89030000000 2"};
}

void NumberListTest::sortingByEitherColumn()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, order);
    FormFixture f;
    f->show();
    connectKey(f);
    // The form is shown above so the header clicks land; sorting must not change the caption's
    // count.
    readFromKey(f, {{"89161111111", 100}, {"89032222222", 2}, {"89263333333", 10}, {"89030000000", 2}});
    for (int i = 0; i < clicks; ++i)
        clickHeader(f, column);
    QCOMPARE(rows(f), order);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В ключе: 4 номера"));
}

void NumberListTest::searchNarrowsTheList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("search");  // what the box holds then
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("caption");
    const QStringList all{"89161111111 100", "89032222222 2", "89263333333 10"};
    // An empty search shows every row, and the caption has no shown-count suffix.
    QTest::newRow("nothing typed") << "" << "" << all << "В ключе: 3 номера";
    QTest::newRow("digits of a number") << "903" << "903" << QStringList{"89032222222 2"}
                                        << "В ключе: 3 номера (показано: 1)";
    // The search matches anywhere in the apartment as text, so "10" finds both 100 and 10.
    QTest::newRow("digits of an apartment") << "10" << "10" << QStringList{"89161111111 100", "89263333333 10"}
                                            << "В ключе: 3 номера (показано: 2)";
    // "2" matches inside a number (8926…, 8903…) or an apartment (2); 89161111111 with apartment
    // 100 has no 2 in it.
    QTest::newRow("in a number or an apartment") << "2" << "2" << QStringList{"89032222222 2", "89263333333 10"}
                                                 << "В ключе: 3 номера (показано: 2)";
    // Typed letters never reach the box; only the digits remain, and they search as "903".
    QTest::newRow("letters are not taken") << "a9o03" << "903" << QStringList{"89032222222 2"}
                                           << "В ключе: 3 номера (показано: 1)";
    // A search that matches nothing still shows the shown-count suffix, with 0.
    QTest::newRow("no match") << "555" << "555" << QStringList{} << "В ключе: 3 номера (показано: 0)";
}

void NumberListTest::searchNarrowsTheList()
{
    QFETCH(QString, typed);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    QFETCH(QString, caption);
    FormFixture f;
    connectKey(f);
    readFromKey(f, kThree);
    // keyClicks types key by key, so the box's own input handling runs; setText would skip it.
    QTest::keyClicks(f.widget<QLineEdit>("Find_number"), typed);
    QCOMPARE(f.widget<QLineEdit>("Find_number")->text(), search);
    QCOMPARE(visibleRows(f), shown);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), caption);
    // Cleared, the search shows every row again.
    f.widget<QLineEdit>("Find_number")->clear();
    // With the box cleared, no row stays hidden.
    QCOMPARE(visibleRows(f), rows(f));
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В ключе: 3 номера"));
}

void NumberListTest::rowsArrivingDuringAReadKeepTheSortAndTheSearch()
{
    FormFixture f;
    f->show();
    connectKey(f);
    // A first read loads one row, so the sort and search can be set before the second read starts.
    readFromKey(f, {{"89160000001", 1}});
    clickHeader(f, 1);
    clickHeader(f, 1);  // apartments, descending
    f.widget<QLineEdit>("Find_number")->setText(QStringLiteral("916"));

    // A new read clears the table at once, before any frame arrives.
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 0);
    f.deliver(frame('N', {{"89161111111", 5}, {"89032222222", 300}, {"89163333333", 40}}));
    f.passPauses();
    // The 'E' frame ends the read without READOK, so rows are checked as frames arrive.
    f.deliver(frame('E', {{"89164444444", 7}, {"89265555555", 5}, {"89166666666", 300}}));
    f.passPauses();
    // Rows from both frames are placed by the descending apartment sort; ties keep their arrival
    // order, e.g. 89032222222 before 89166666666 at 300.
    QCOMPARE(rows(f), (QStringList{"89032222222 300", "89166666666 300", "89163333333 40", "89164444444 7",
                                   "89161111111 5", "89265555555 5"}));
    // Rows arriving during the read also follow the search: 89032222222 and 89265555555 contain no
    // "916" and stay hidden.
    QCOMPARE(visibleRows(f),
             (QStringList{"89166666666 300", "89163333333 40", "89164444444 7", "89161111111 5"}));
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В ключе: 6 номеров (показано: 4)"));

    // Sorting again keeps the search: the hidden rows stay hidden.
    clickHeader(f, 0);
    QCOMPARE(visibleRows(f),
             (QStringList{"89161111111 5", "89163333333 40", "89164444444 7", "89166666666 300"}));
}

void NumberListTest::clickingARowFillsTheBoxes()
{
    FormFixture f;
    f->show();
    connectKey(f);
    readFromKey(f, kThree);
    clickHeader(f, 1);  // 2, 10, 100: the second row shown is the key's third
    // After the apartment sort, row 1 shows apartment 10, the key's third number; the click goes
    // to the center of its apartment cell.
    const QRect cell = f.widget<QTableWidget>("Numbers")->visualItemRect(f.widget<QTableWidget>("Numbers")->item(1, 1));
    QTest::mouseClick(f.widget<QTableWidget>("Numbers")->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(f.widget<QLineEdit>("Number_ab")->text(), QStringLiteral("89263333333"));
    QCOMPARE(f.widget<QLineEdit>("Kv")->text(), QStringLiteral("10"));
    // The boxes are what the commands send.
    f.widget<QToolButton>("Del")->click();
    f.passPauses();
    // The delete sends the number filled in by the click, so the test sees the command exactly.
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"DEL 9973 89263333333\r"});
}

void NumberListTest::enterInTheApartmentBoxAdds()
{
    FormFixture f;
    connectKey(f);
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89161234567"));
    f.widget<QLineEdit>("Kv")->setText(QStringLiteral("12"));
    // Return in the apartment box starts the same add as the Add button.
    QTest::keyClick(f.widget<QLineEdit>("Kv"), Qt::Key_Return);
    // The command carries the number and the apartment as one string: "89161234567" followed by
    // "12".
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"ADD 9973 8916123456712\r"});
    QCOMPARE(f.takeLog(), QStringList{QStringLiteral("Идет добавление номера. Ждите...")});
    // The key's answer ends the add. Without it, the next key press would log kWait instead of
    // nothing.
    f.deliver("ADD\r\n");
    f.passPauses();
    f.takeLog();
    // Return in the number box neither sends nor logs anything, not even kWait, so it is not tied
    // to the add.
    QTest::keyClick(f.widget<QLineEdit>("Number_ab"), Qt::Key_Return);  // only the apartment box adds
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f.takeLog().isEmpty());
}

void NumberListTest::eraseAsksAndWaitsForTheKey_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("caption");
    const QStringList kept{"89161111111 100", "89032222222 2", "89263333333 10"};
    const QString fromFile = QStringLiteral("Из файла list.csv: 3 номера");
    // When the user answers no, nothing is sent, and the file's rows and caption stay.
    QTest::newRow("Нет: nothing sent") << false << QByteArray() << kept << fromFile;
    QTest::newRow("erased") << true << QByteArray("ERASE\r\n") << QStringList{} << QStringLiteral("В ключе: 0 номеров");
    // Either of the two reply words empties the list and switches the caption to the key.
    QTest::newRow("erased, the other word") << true << QByteArray("Vse nomera ydaleny\r\n") << QStringList{}
                                            << QStringLiteral("В ключе: 0 номеров");
    // A password refusal leaves the list and the caption as they came from the file.
    QTest::newRow("wrong password") << true << QByteArray("Not corr\r\n") << kept << fromFile;
}

void NumberListTest::eraseAsksAndWaitsForTheKey()
{
    QFETCH(bool, yes);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, rows);
    QFETCH(QString, caption);
    FormFixture f;
    QTemporaryDir dir;
    // The list comes from a file, so an erase that empties it also changes the caption's origin to
    // the key.
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(kThree)));
    const QStringList before = ::rows(f);

    // Not connected: nothing to ask.
    f.widget<QToolButton>("Erase_numbers")->click();
    f.passPauses();
    QVERIFY(f.dialogs().questions.isEmpty());
    QCOMPARE(f.takeLog(), QStringList{kNotReady});

    connectKey(f);
    // The answer is queued only after the unconnected try, which must not use it.
    f.dialogs().answers << yes;
    f.widget<QToolButton>("Erase_numbers")->click();
    f.passPauses();
    QCOMPARE(f.dialogs().questions, QStringList{kEraseQuestion});
    // "ERASE" is written only after a yes.
    QCOMPARE(f.takeWrites(), yes ? QList<QByteArray>{"ERASE 9973\r"} : QList<QByteArray>{});
    QCOMPARE(::rows(f), before);  // nothing goes before the key answers
    if (!reply.isEmpty()) {
        f.deliver(reply);
        f.passPauses();
    }
    QCOMPARE(::rows(f), rows);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), caption);
}

void NumberListTest::addAndDeleteFollowTheKeysReply_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("apartment");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("log");   // lines after the progress line
    QTest::addColumn<QStringList>("rows");

    // Two rows read from the key; a refused command must leave exactly these.
    const QStringList before{"89161111111 100", "89032222222 2"};
    const QString added = QStringLiteral("Номер добавлен");
    const QString full = QStringLiteral("Номер не добавлен. Нет свободного места");
    const QString wrong = QStringLiteral("Пароль не верный");
    QTest::newRow("added") << false << "Add" << "89263333333" << "10" << QByteArray("ADD\r\n") << QStringList{added}
                           << QStringList{"89161111111 100", "89032222222 2", "89263333333 10"};
    // Through the modem the reply comes under "+IPD": "Dobavlen\r\n" is 10 bytes. Apartment "007"
    // is stored as 7.
    QTest::newRow("added through the modem")
        << true << "Add" << "89263333333" << "007" << QByteArray("+IPD,10:Dobavlen\r\n") << QStringList{added}
        << QStringList{"89161111111 100", "89032222222 2", "89263333333 7"};
    // Adding a number already listed removes its old row and appends it with the new apartment;
    // the list still holds each number once.
    QTest::newRow("added again: its new apartment") << false << "Add" << "89161111111" << "5" << QByteArray("ADD\r\n")
                                                    << QStringList{added} << QStringList{"89032222222 2", "89161111111 5"};
    QTest::newRow("no room") << false << "Add" << "89263333333" << "10" << QByteArray("FULL\r\n")
                             << QStringList{full, "Не добавлен: 89263333333"} << before;
    // When both words arrive together, the add is logged first, but FULL decides: the list stays
    // and the refusal is logged.
    QTest::newRow("no room, both words in one chunk")
        << false << "Add" << "89263333333" << "10" << QByteArray("ADD FULL\r\n")
        << QStringList{added, full, "Не добавлен: 89263333333"} << before;
    QTest::newRow("add, wrong password") << false << "Add" << "89263333333" << "10" << QByteArray("Not corr\r\n")
                                         << QStringList{wrong, "Не добавлен: 89263333333"} << before;
    // A reply that is neither success nor refusal is logged as usual, and the command keeps
    // waiting with the list unchanged.
    QTest::newRow("add, another word: still waiting") << false << "Add" << "89263333333" << "10"
                                                      << QByteArray("Trevoga\r\n")
                                                      << QStringList{"Сработал датчик охраны"} << before;

    const QString deleted = QStringLiteral("Номер удален");
    const QString notFound = QStringLiteral("Номер не найден");
    QTest::newRow("deleted") << false << "Del" << "89161111111" << "" << QByteArray("DEL\r\n") << QStringList{deleted}
                             << QStringList{"89032222222 2"};
    QTest::newRow("deleted through the modem")
        << true << "Del" << "89032222222" << "" << QByteArray("+IPD,8:Ydalen\r\n") << QStringList{deleted}
        << QStringList{"89161111111 100"};
    QTest::newRow("not found") << false << "Del" << "89161111111" << "" << QByteArray("ne naiden\r\n")
                               << QStringList{notFound, "Не удален: 89161111111"} << before;
    QTest::newRow("not found, the other word") << false << "Del" << "89161111111" << "" << QByteArray("NOT NUMBER\r\n")
                                               << QStringList{notFound, "Не удален: 89161111111"} << before;
    QTest::newRow("delete, wrong password") << false << "Del" << "89161111111" << "" << QByteArray("Not corr\r\n")
                                            << QStringList{wrong, "Не удален: 89161111111"} << before;
}

void NumberListTest::addAndDeleteFollowTheKeysReply()
{
    QFETCH(bool, modem);
    QFETCH(QString, control);
    QFETCH(QString, number);
    QFETCH(QString, apartment);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, log);
    QFETCH(QStringList, rows);
    FormFixture f;
    connectKey(f, modem);
    readFromKey(f, {{"89161111111", 100}, {"89032222222", 2}});
    const QStringList before = ::rows(f);
    f.widget<QLineEdit>("Number_ab")->setText(number);
    f.widget<QLineEdit>("Kv")->setText(apartment);
    f->findChild<QToolButton*>(control)->click();
    f.passPauses();
    // Each command logs exactly one progress line before its answer; it is dropped here so the log
    // column holds only what the reply causes.
    QCOMPARE(f.takeLog().size(), 1);      // the progress line
    QCOMPARE(::rows(f), before);          // nothing changes before the key answers
    f.deliver(reply);
    f.passPauses();
    QCOMPARE(f.takeLog(), log);
    QCOMPARE(::rows(f), rows);
    // Each row ends with 3, 2 or 1 numbers, so the caption is one of these three forms.
    QCOMPARE(f.widget<QLabel>("List_caption")->text(),
             rows.size() == 3 ? QStringLiteral("В ключе: 3 номера")
                              : rows.size() == 2 ? QStringLiteral("В ключе: 2 номера") : QStringLiteral("В ключе: 1 номер"));
}

void NumberListTest::oneNumberCommandAtATime()
{
    FormFixture f;
    connectKey(f);
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89161111111"));
    // The apartment box is left as the fixture starts it; the row added later shows apartment 0.
    f.widget<QToolButton>("Add")->click();
    f.passPauses();
    f.takeWrites();
    f.takeLog();
    // A yes is queued for the erase question. The empty list of questions below then shows the
    // erase was refused before it asked.
    f.dialogs().answers << true;
    // No passPauses is needed: each refusal is logged at the click itself.
    for (QToolButton* b : {f.widget<QToolButton>("Add"), f.widget<QToolButton>("Del"), f.widget<QToolButton>("Erase_numbers")}) {
        b->click();
        QCOMPARE(f.takeLog(), QStringList{kWait});
    }
    // Nor does any other command to the key: its answer ("Not corr") could
    // not be told from the one awaited.
    f.widget<QToolButton>("ChPass")->click();
    f.passPauses();
    QCOMPARE(f.takeLog(), QStringList{kWait});
    QVERIFY(f.takeWrites().isEmpty());
    QVERIFY(f.dialogs().questions.isEmpty());
    // Once the key has answered, the next one goes.
    f.deliver("ADD\r\n");
    f.passPauses();
    // The row appears only now, after the key's answer.
    QCOMPARE(rows(f), QStringList{"89161111111 0"});
    f.widget<QToolButton>("Del")->click();
    f.passPauses();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"DEL 9973 89161111111\r"});
}

void NumberListTest::unansweredCommandTimesOut_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("lateReply");
    const QString addLost = QStringLiteral("Номер 89263333333 не добавлен: ключ не ответил");
    const QString delLost = QStringLiteral("Номер 89263333333 не удален: ключ не ответил");
    const QString eraseLost = QStringLiteral("Номера не удалены: ключ не ответил");
    // The wait is 5000 ms on the cable and 15000 ms through the modem, for every one of the three
    // commands.
    QTest::newRow("add on the cable") << false << "Add" << 5000 << addLost << QByteArray("ADD\r\n");
    // "+IPD,5:" counts "ADD\r\n", the same reply under the modem's receive header.
    QTest::newRow("add through the modem") << true << "Add" << 15000 << addLost << QByteArray("+IPD,5:ADD\r\n");
    QTest::newRow("delete on the cable") << false << "Del" << 5000 << delLost << QByteArray("DEL\r\n");
    QTest::newRow("delete through the modem") << true << "Del" << 15000 << delLost << QByteArray("+IPD,5:DEL\r\n");
    QTest::newRow("erase on the cable") << false << "Erase_numbers" << 5000 << eraseLost << QByteArray("ERASE\r\n");
    QTest::newRow("erase through the modem") << true << "Erase_numbers" << 15000 << eraseLost
                                             << QByteArray("+IPD,7:ERASE\r\n");
}

void NumberListTest::unansweredCommandTimesOut()
{
    QFETCH(bool, modem);
    QFETCH(QString, control);
    QFETCH(int, waitMs);
    QFETCH(QString, line);
    QFETCH(QByteArray, lateReply);
    FormFixture f;
    connectKey(f, modem);
    readFromKey(f, {{"89263333333", 10}});
    const QStringList before = rows(f);
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89263333333"));
    f.widget<QLineEdit>("Kv")->setText(QStringLiteral("10"));
    // Only the erase rows use this yes; add and delete ask nothing.
    f.dialogs().answers << true;
    f->findChild<QToolButton*>(control)->click();
    QCOMPARE(f.takeLog().size(), 1);
    // One millisecond short of the wait, nothing is logged; the next millisecond brings the
    // time-out line.
    f.advance(waitMs - 1);  // the wait counts from the command, its pause included
    QVERIFY(f.takeLog().isEmpty());
    f.advance(1);
    QCOMPARE(f.takeLog(), QStringList{line});
    // A reply after the time-out belongs to nothing: the list stays.
    f.deliver(lateReply);
    // Nothing waits for the late reply any more, so a late ADD adds no row and a late DEL or ERASE
    // removes none.
    f.passPauses();
    f.takeLog();
    QCOMPARE(rows(f), before);
    // And the next command may go.
    f.takeWrites();
    // The time-out has cleared the wait, so the add is sent without kWait.
    f.widget<QToolButton>("Add")->click();
    f.passPauses();
    QVERIFY(!f.takeWrites().isEmpty());
}

void NumberListTest::repliesNobodyWaitsForChangeNothing()
{
    FormFixture f;
    connectKey(f);
    readFromKey(f, kThree);
    const QStringList before = rows(f);
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89161111111"));  // a number in the list, never sent
    // All three success replies arrive unasked, in one chunk.
    f.deliver("ADD\r\nDEL\r\nERASE\r\n");
    f.passPauses();
    // Unasked replies are still logged, one line each, but they change no rows; the number box,
    // which names a listed number, is not touched.
    QCOMPARE(f.takeLog(), (QStringList{"Номер добавлен", "Номер удален", "Номера удалены"}));
    QCOMPARE(rows(f), before);
}

void NumberListTest::framesNoReadAskedForChangeNothing()
{
    FormFixture f;
    connectKey(f);
    readFromKey(f, kThree);
    const QStringList before = rows(f);
    const QString caption = f.widget<QLabel>("List_caption")->text();
    // Frames arriving with no read asked for neither fill the table nor change the caption.
    f.deliver(frame('N', {{"89990000001", 1}}));
    f.passPauses();
    f.deliver(frame('E', {{"89990000002", 2}}));
    f.passPauses();
    QCOMPARE(rows(f), before);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), caption);
    // The key sends the next frame only after an acknowledgement, so an unacknowledged frame ends
    // the exchange.
    QCOMPARE(f.takeWrites(), QList<QByteArray>{});  // not acknowledged: the key sends no more
}

// Rows, the count of rejected frames and a block reach the window once, from
// the job that asked for them: no row twice, and a block nobody asked for
// leaves the form as it is.
void NumberListTest::eachFactReachesTheWindowOnceFromItsJob()
{
    FormFixture f;
    connectKey(f);
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    f.deliver(frame('N', {{"89161111111", 1}, {"89162222222", 2}}));
    f.passPauses();
    QByteArray damaged = frame('N', {{"89163333333", 3}});
    // chop(1) removes the '@' end mark, and '#' takes its place, so the frame's length still
    // matches its header.
    damaged.chop(1);
    f.deliver(damaged + '#');  // no end mark: rejected, asked again
    f.deliver(frame('E', {{"89163333333", 3}}));
    f.passPauses();
    f.deliver("READOK\r\n");
    f.passPauses();
    QCOMPARE(rows(f), (QStringList{"89161111111 1", "89162222222 2", "89163333333 3"}));
    // The rejected-frame count is 1; the resent frame adds 89163333333 only once.
    QCOMPARE(f.widget<QLabel>("Label7")->text(), QStringLiteral("1"));
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В ключе: 3 номера"));

    // A block of 60 bytes, all zero except the one byte the test sets.
    QByteArray block(60, '\0');
    block[13] = 33;  // the disarm delay
    // The block is asked for through this menu action; the first block answers it and fills the
    // box.
    f.widget<QAction>("N6")->trigger();
    f.deliver("CONFR" + block);
    f.passPauses();
    QCOMPARE(f.widget<QLineEdit>("T_in")->text(), QStringLiteral("33"));
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("7"));
    block[13] = 44;
    // A second block that nobody asked for must not overwrite the value the user typed.
    f.deliver("CONFR" + block);  // nobody asked
    QCOMPARE(f.widget<QLineEdit>("T_in")->text(), QStringLiteral("7"));
}

// The read goes on after a file is opened over it; its rows go nowhere.
void NumberListTest::aFileOpenedDuringAReadKeepsItsRows()
{
    FormFixture f;
    connectKey(f);
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    f.deliver(frame('N', {{"89990000001", 1}}));
    f.passPauses();
    QTemporaryDir dir;
    // The file replaces the rows at once, while the read's frames keep coming.
    openList(f, writeFile(dir, QStringLiteral("in.csv"), numbers_csv::write(kThree)));
    f.deliver(frame('E', {{"89990000002", 2}}));
    f.passPauses();
    f.deliver("READOK\r\n");
    f.passPauses();
    // Neither the first frame's row nor the last frame's row is in the list; only the file's three
    // rows are.
    QCOMPARE(rows(f), (QStringList{"89161111111 100", "89032222222 2", "89263333333 10"}));
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("Из файла in.csv: 3 номера"));
    // 20000 ms is more than either wait in unansweredCommandTimesOut; when the read's waits end,
    // they must not reset the file's caption.
    f.advance(20000);  // the read's waits run out: nothing changes
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("Из файла in.csv: 3 номера"));
}

void NumberListTest::listThatNeverEndsLeavesNoRows()
{
    FormFixture f;
    connectKey(f);
    f.widget<QToolButton>("Read_numbers")->click();
    f.passPauses();
    // A full frame of 21 distinct numbers, sent again and again.
    QList<KeyNumber> block;
    for (int i = 0; i < 21; ++i)
        block << KeyNumber{QStringLiteral("8916%1").arg(i, 7, 10, QLatin1Char('0')), i};
    // A key that answers every acknowledgement with one more frame.
    int frames = 0;
    // The 300-frame cap ends the loop if the abandon line never appears; the count check below
    // then fails instead of the test hanging.
    while (frames < 300) {
        f.deliver(frame('N', block));
        f.passPauses();
        ++frames;
        // Acknowledgements are dropped each time, so the final takeWrites holds only what follows
        // the abandoned read.
        f.takeWrites();
        if (f.logLines().contains(QStringLiteral("Номера не считаны: список не кончается")))
            break;
    }
    // With a limit of 5000, 238 frames hold 4998 numbers, still allowed; the 239th brings 5019,
    // which passes the limit.
    QCOMPARE(frames, ListReadTracker::kMaxListNumbers / 21 + 1);  // the frame that passes 5000 numbers
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 0);
    // An abandoned read leaves the list of unknown origin, not a key list of zero.
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В списке: 0 номеров"));
    // One more frame after the read is abandoned is neither acknowledged nor added.
    f.deliver(frame('N', block));
    f.passPauses();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{});
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 0);
}

// A number typed as "79161234567" (the "+" left out) is the key's
// "89161234567": the box shows that form and the command carries it, so the
// row added is the one the key lists.
void NumberListTest::typedNumbersBeginningWith7GoOutAsTheKeyListsThem()
{
    FormFixture f;
    connectKey(f);
    f.widget<QLineEdit>("Number_ab")->clear();
    // The number is typed key by key, so the box's own conversion of a leading 7 runs.
    QTest::keyClicks(f.widget<QLineEdit>("Number_ab"), QStringLiteral("79161234567"));
    f.widget<QLineEdit>("Kv")->setText(QStringLiteral("3"));
    f.widget<QToolButton>("Add")->click();
    f.passPauses();
    // The add carries the converted number followed by apartment 3, and the box now shows the form
    // beginning with 8.
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"ADD 9973 891612345673\r"});
    QCOMPARE(f.widget<QLineEdit>("Number_ab")->text(), QStringLiteral("89161234567"));
    f.deliver("ADD\r\n");
    f.passPauses();
    QCOMPARE(rows(f), QStringList{"89161234567 3"});

    // setText bypasses typing, but the delete still sends the form beginning with 8, so the
    // conversion also happens when the command is built.
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("79161234567"));
    f.widget<QToolButton>("Del")->click();
    f.passPauses();
    QCOMPARE(f.takeWrites(), QList<QByteArray>{"DEL 9973 89161234567\r"});
    f.deliver("DEL\r\n");
    f.passPauses();
    QCOMPARE(rows(f), QStringList{});

    // Ten digits after the 7 only: a shorter or longer number stays as typed and is refused.
    f.takeLog();
    // Ten digits in all, so not 7 plus ten digits: the number stays as typed and no add is sent.
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("7916123456"));
    f.widget<QToolButton>("Add")->click();
    f.passPauses();
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(f.widget<QLineEdit>("Number_ab")->text(), QStringLiteral("7916123456"));

    // The key's own number, which the modem's SMS goes to.
    FormFixture m;
    connectKey(m, true);
    // The same conversion applies to the key's own number box, on a modem connection.
    m.widget<QLineEdit>("Number_device")->setText(QStringLiteral("79001234567"));
    m.widget<QToolButton>("Send_APN")->click();
    const QList<QByteArray> writes = m.takeWrites();
    QCOMPARE(writes.size(), 1);
    // The SMS command carries the form beginning with 8; the box shows that form afterwards too.
    QVERIFY2(writes.at(0).startsWith("AT+CMGS=\"89001234567\"\r"), writes.at(0).constData());
    QCOMPARE(m.widget<QLineEdit>("Number_device")->text(), QStringLiteral("89001234567"));
}

// Creates the application that widget tests need, then runs every slot. The moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(NumberListTest)
#include "test_number_list.moc"
