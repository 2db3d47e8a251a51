// The long jobs started from the window, against the simulated key on the
// window's line and its fake clock: the list on screen written into the key,
// a backup to a file and a restore from one. Each is followed in a box with
// "k из n" and the step under way; "Отмена" stops it after the command under
// way; the result goes to the log and to a message; the list and the settings
// on screen stay as they were; the items are enabled only while the key is
// ready and no job runs.

#include "support/form_fixture.h"
#include "support/test_files.h"
#include "support/sim_line.h"

#include "config_block.h"
#include "engine/files/backup_file.h"
#include "engine/files/numbers_csv.h"
#include "engine/values/phone_number.h"
#include "operation_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
const QString kNotReady = QStringLiteral("Установите соединение");

// A window whose line leads to the simulated key: found on the cable, or
// behind a modem whose server is up and the key joined.
struct KeyOnLine {
    explicit KeyOnLine(bool modem, const QList<KeyNumber>& numbers = {}, sim::Options options = {})
    {
        options.role = modem ? sim::RoleKind::Modem : sim::RoleKind::Device;
        options.connectDelayMs = 200;
        line = std::make_unique<SimLine>(f.engine(), f.line(), f.clockMs, options);
        f.openPort();
        f.openPort();  // the probe
        if (!line->runUntil([&] { return f.engine().Link_state().answering; }, 5000))
            qWarning() << "nobody answered the probe";
        f.openPort();  // the next poll enables the buttons
        if (modem) {
            f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89001234567"));
            f.widget<QToolButton>("Connect")->click();
            if (!line->runUntil([&] { return f.engine().Link_state().keyReady; }, 60000))
                qWarning() << "the key did not join the modem's server";
        }
        line->run(200);
        if (options.numbers.isEmpty())
            key().textCommand("ERASE 9973", sim::DeviceCore::Via::Cable);
        for (const KeyNumber& n : numbers)
            key().textCommand("ADD 9973 " + n.number.toLatin1() + QByteArray::number(n.apartment),
                              sim::DeviceCore::Via::Cable);
        f.takeWrites();
        f.takeLog();
    }

    sim::DeviceCore& key() { return *line->key(); }
    QList<KeyNumber> keyNumbers()
    {
        QList<KeyNumber> out;
        for (const sim::DeviceCore::Number& n : key().numbers())
            out << KeyNumber{u'8' + QString::fromLatin1(n.digits), n.apartment};
        return out;
    }
    // Runs the clock until the job's box has closed.
    bool runJob(qint64 maxMs = 300000)
    {
        return line->runUntil([&] { return !f->Operation_running(); }, maxMs);
    }

    FormFixture f;
    std::unique_ptr<SimLine> line;
};

// The message of a job's end opens once the event loop runs again.
QStringList messagesAfterTheLoop(FormFixture& f)
{
    QCoreApplication::processEvents();
    return f.dialogs().messages;
}

void openList(FormFixture& f, const QString& path)
{
    f.dialogs().nextOpenFile = path;
    f.widget<QAction>("Open_list")->trigger();
}

QStringList rows(FormFixture& f)
{
    QStringList out;
    for (const KeyNumber& n : f->numbersPage().List_numbers())
        out << n.number + u'/' + QString::number(n.apartment);
    return out;
}

// Whether the item is enabled as its menu shows it when opened.
bool enabledInMenu(QMenu* menu, QAction* item)
{
    menu->popup(QPoint(0, 0));
    const bool enabled = item->isEnabled();
    menu->hide();
    return enabled;
}

int countWritesWith(const QList<QByteArray>& writes, const QByteArray& word)
{
    return int(std::count_if(writes.begin(), writes.end(), [&](const QByteArray& w) { return w.startsWith(word); }));
}

const QList<KeyNumber> kFile{{"89161111111", 1}, {"89032222222", 5}, {"89264444444", 4}};

// Presses the menu item or the button of that object name.
bool press(FormFixture& f, const QString& name)
{
    if (auto* item = f->findChild<QAction*>(name)) {
        item->trigger();
        return true;
    }
    if (auto* button = f->findChild<QAbstractButton*>(name)) {
        button->click();
        return true;
    }
    return false;
}
} // namespace

class WindowJobsTest : public QObject {
    Q_OBJECT
private slots:
    void menuItems();
    void jobsNeedTheKeyAndRunOneAtATime();
    void writingTheListMakesTheKeyEqual_data();
    void writingTheListMakesTheKeyEqual();
    void writingTheListAsksFirst();
    void writingTheListAsksBeforeDeleting();
    void writingBackWhatTheKeyHoldsSendsNoRecordNoCommandCarries();
    void cancelStopsAfterTheCommandUnderWay();
    void backupKeepsTheScreenAsItIs();
    void howABackupEndedIsSaidOnce_data();
    void howABackupEndedIsSaidOnce();
    void restoreFromABackup();
    void badBackupFileSendsNothing_data();
    void badBackupFileSendsNothing();
    void buttonsAfterAJobSendTheBoxesAsTheyStand_data();
    void buttonsAfterAJobSendTheBoxesAsTheyStand();
    void readCutShortSaysSoAndAsksBeforeTheListIsUsed_data();
    void readCutShortSaysSoAndAsksBeforeTheListIsUsed();
    void refusedInputShowsItsTextAndSendsNothing_data();
    void refusedInputShowsItsTextAndSendsNothing();
};

void WindowJobsTest::menuItems()
{
    FormFixture f;
    QStringList file;
    for (QAction* a : f.widget<QMenu>("N1")->actions())
        file << a->text();
    QCOMPARE(file, (QStringList{"Открыть", "Сохранить", "", "Сохранить копию ключа...", "Восстановить из копии...", "",
                                "Выход"}));
    QCOMPARE(f.widget<QMenu>("N3")->actions().constLast(), f.widget<QAction>("Write_list"));
    QCOMPARE(f.widget<QAction>("Write_list")->text(), QStringLiteral("Записать список в ключ"));
    for (QAction* a : {f.widget<QAction>("Write_list"), f.widget<QAction>("Save_backup"), f.widget<QAction>("Restore_backup")})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));  // no key yet
}

void WindowJobsTest::jobsNeedTheKeyAndRunOneAtATime()
{
    {
        FormFixture f;
        QVERIFY(!enabledInMenu(f.widget<QMenu>("N3"), f.widget<QAction>("Write_list")));
        QVERIFY(!enabledInMenu(f.widget<QMenu>("N1"), f.widget<QAction>("Save_backup")));
        // Disabled items do nothing; their handlers, called anyway, say why.
        f.widget<QAction>("Write_list")->trigger();
        QVERIFY(f.takeLog().isEmpty());
        const std::function<void()> handlers[] = {[&] { f->numbersPage().Write_listClick(); },
                                                  [&] { f->Save_backupClick(); }, [&] { f->Restore_backupClick(); }};
        for (const std::function<void()>& handler : handlers) {
            f->Guard(handler);
            QCOMPARE(f.takeLog(), QStringList{kNotReady});
        }
        QVERIFY(f.dialogs().questions.isEmpty());
        QVERIFY(f.dialogs().lastFilter.isEmpty());
    }
    KeyOnLine k(false, {{"89169999999", 9}});
    FormFixture& f = k.f;
    QVERIFY(enabledInMenu(f.widget<QMenu>("N3"), f.widget<QAction>("Write_list")));
    QVERIFY(enabledInMenu(f.widget<QMenu>("N1"), f.widget<QAction>("Save_backup")));
    QVERIFY(enabledInMenu(f.widget<QMenu>("N1"), f.widget<QAction>("Restore_backup")));
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(kFile)));
    f.dialogs().answers << true << true;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(f->Operation_running());
    QVERIFY(f->operationBox()->isVisible());
    QVERIFY(f->operationBox()->isModal() || f->operationBox()->windowModality() != Qt::NonModal);
    // A second job, or a number command, waits for this one.
    QVERIFY(!enabledInMenu(f.widget<QMenu>("N3"), f.widget<QAction>("Write_list")));
    QVERIFY(!enabledInMenu(f.widget<QMenu>("N1"), f.widget<QAction>("Restore_backup")));
    f.widget<QAction>("Write_list")->trigger();
    f.widget<QToolButton>("Add")->click();
    QCOMPARE(f.dialogs().questions.size(), 1);
    QVERIFY(k.runJob());
    QCOMPARE(k.keyNumbers(), kFile);
    QVERIFY(f->operationBox()->isHidden());
    QVERIFY(enabledInMenu(f.widget<QMenu>("N3"), f.widget<QAction>("Write_list")));
    // The items follow the link without a menu being opened.
    f.widget<QToolButton>("Disconnect")->click();
    QVERIFY(!f.widget<QAction>("Write_list")->isEnabled());
    f.deliver("VELTORA\r\n");
    QVERIFY(f.widget<QAction>("Write_list")->isEnabled());
    f.deliver("CLOSED\r\n");
    QVERIFY(!f.widget<QAction>("Save_backup")->isEnabled());
}

void WindowJobsTest::writingTheListMakesTheKeyEqual_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("on the cable") << false;
    QTest::newRow("through the modem") << true;
}

void WindowJobsTest::writingTheListMakesTheKeyEqual()
{
    QFETCH(bool, modem);
    KeyOnLine k(modem, {{"89161111111", 1}, {"89032222222", 2}, {"89030000000", 3}});
    FormFixture& f = k.f;
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(kFile)));
    const QStringList screen = rows(f);
    const QString caption = f.widget<QLabel>("List_caption")->text();
    f.takeLog();

    f.dialogs().answers << true << true;  // write the list; delete what it lacks
    f.widget<QAction>("Write_list")->trigger();
    // The box follows the commands: "k из n" and the number being written.
    QStringList steps, whats;
    QVERIFY(k.line->runUntil([&] {
        const QString step = f->operationBox()->Step->text(), what = f->operationBox()->What->text();
        if (!step.isEmpty() && (steps.isEmpty() || steps.constLast() != step))
            steps << step;
        if (!what.isEmpty() && (whats.isEmpty() || whats.constLast() != what))
            whats << what;
        return !f->Operation_running();
    }));
    // Delete 89030000000, the new apartment of 89032222222 (delete and add), add 89264444444.
    QCOMPARE(steps, (QStringList{"0 из 4", "1 из 4", "2 из 4", "3 из 4"}));
    QVERIFY2(whats.contains(QStringLiteral("Добавление номера 89264444444")), qPrintable(whats.join(u'|')));
    QVERIFY2(whats.contains(QStringLiteral("Удаление номера 89030000000")), qPrintable(whats.join(u'|')));

    QCOMPARE(k.keyNumbers().size(), 3);
    for (const KeyNumber& n : kFile)
        QVERIFY2(k.keyNumbers().contains(n), qPrintable(n.number));
    // Once the key was read, the plan was asked for.
    QCOMPARE(f.dialogs().questions.size(), 2);
    QCOMPARE(f.dialogs().questions.at(1),
             QStringLiteral("В ключе будет удален 1 номер, добавлен 1 номер, изменится квартира у 1 номера\n"
                            "Удаляется 89030000000 кв. 3\n\nУдалить эти номера из ключа?"));
    const QString done = QStringLiteral("Список в ключе совпадает с файлом: 3 номера");
    QCOMPARE(f.takeLog().constLast(), done);
    QCOMPARE(messagesAfterTheLoop(f), QStringList{done});
    // The list on screen is still the file's, so writing it again is possible.
    QCOMPARE(rows(f), screen);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), caption);
    QVERIFY(f.dialogs().errors.isEmpty());
}

void WindowJobsTest::writingTheListAsksFirst()
{
    KeyOnLine k(false, {{"89169999999", 9}});
    FormFixture& f = k.f;
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(kFile)));
    f.dialogs().answers << false;  // "Нет"
    f.widget<QAction>("Write_list")->trigger();
    QCOMPARE(f.dialogs().questions,
             QStringList{"Номера, которых нет в списке на экране, будут удалены из ключа. "
                         "Записать список в ключ (3 номера)?"});
    QVERIFY(!f->Operation_running());
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(k.keyNumbers(), (QList<KeyNumber>{{"89169999999", 9}}));
}

void WindowJobsTest::writingTheListAsksBeforeDeleting()
{
    // The key holds numbers the list on screen lacks: after the first
    // question and the key's read, the plan is asked for; "Нет" changes nothing.
    KeyOnLine k(false, {{"89169999999", 9}, {"89161111111", 1}});
    FormFixture& f = k.f;
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(kFile)));
    f.takeLog();
    f.dialogs().answers << true << false;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(k.runJob());
    QCOMPARE(f.dialogs().questions.size(), 2);
    QCOMPARE(f.dialogs().questions.at(1),
             QStringLiteral("В ключе будет удален 1 номер, добавлено 2 номера\nУдаляется 89169999999 кв. 9\n\n"
                            "Удалить эти номера из ключа?"));
    const QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(countWritesWith(writes, "READ"), 2);
    QCOMPARE(countWritesWith(writes, "ADD") + countWritesWith(writes, "DEL"), 0);
    QCOMPARE(k.keyNumbers(), (QList<KeyNumber>{{"89169999999", 9}, {"89161111111", 1}}));
    const QStringList log = f.takeLog();
    const QString untouched = QStringLiteral("Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен");
    QVERIFY2(log.contains(QStringLiteral("Удаляется 89169999999 кв. 9")), qPrintable(log.join(u'|')));
    QCOMPARE(log.constLast(), untouched);
    QCOMPARE(messagesAfterTheLoop(f), QStringList{untouched});
    QVERIFY(!f->Operation_running());

    // A list that deletes nothing is written after the first question alone.
    openList(f, writeFile(dir, QStringLiteral("more.csv"),
                          numbers_csv::write(kFile + QList<KeyNumber>{{"89169999999", 9}})));
    f.dialogs().questions.clear();
    f.dialogs().answers << true;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(k.runJob());
    QCOMPARE(f.dialogs().questions.size(), 1);
    QCOMPARE(k.keyNumbers().size(), 4);
}

void WindowJobsTest::writingBackWhatTheKeyHoldsSendsNoRecordNoCommandCarries()
{
    // The key holds a short number and a number twice; "Считать" shows
    // them, and writing that list back sends nothing and says why.
    sim::Options options;
    options.numbers = {{"9161234567", 12}, {"9264", 7}, {"9161234567", 1182}};
    KeyOnLine k(false, {}, options);
    FormFixture& f = k.f;
    f.widget<QToolButton>("Read_numbers")->click();
    QVERIFY(k.line->runUntil([&] { return rows(f).size() == 3; }, 10000));
    k.line->run(500);
    QCOMPARE(rows(f), (QStringList{"89161234567/12", "89264/7", "89161234567/1182"}));
    f.takeWrites();
    f.takeLog();
    f.dialogs().answers << true;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(k.runJob());
    const QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(countWritesWith(writes, "ADD") + countWritesWith(writes, "DEL"), 0);
    const QStringList result{"Номер короче 11 цифр: в ключе запись 89264 кв. 7: не передается",
                             "Номер записан еще раз: в ключе запись 89161234567 кв. 1182: не передается",
                             "Список в ключе отличается от файла: 2 записи не передаются"};
    QCOMPARE(f.takeLog().constLast(), result.last());
    QCOMPARE(messagesAfterTheLoop(f), QStringList{result.join(u'\n')});
    QCOMPARE(f.dialogs().questions.size(), 1);  // nothing to delete: nothing more asked
}

void WindowJobsTest::cancelStopsAfterTheCommandUnderWay()
{
    KeyOnLine k(false);
    FormFixture& f = k.f;
    QList<KeyNumber> five;
    for (int i = 1; i <= 5; ++i)
        five << KeyNumber{QStringLiteral("8916000000%1").arg(i), i};
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("five.csv"), numbers_csv::write(five)));
    f.dialogs().answers << true;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(k.line->runUntil([&] { return f->operationBox()->Step->text() == QStringLiteral("1 из 5"); }));
    // The second number has gone out; its answer is still to come.
    QList<QByteArray> writes = f.takeWrites();
    QVERIFY(k.line->runUntil([&] {
        writes << f.takeWrites();
        return countWritesWith(writes, "ADD") == 2;
    }));
    QTest::mouseClick(f->operationBox()->Cancel, Qt::LeftButton);
    QVERIFY(!f->operationBox()->Cancel->isEnabled());
    QCOMPARE(f->operationBox()->What->text(), QStringLiteral("Остановка после текущей команды..."));
    QVERIFY(f->Operation_running());
    QVERIFY(k.runJob());
    writes << f.takeWrites();
    QCOMPARE(countWritesWith(writes, "ADD"), 2);   // nothing after the one under way
    QCOMPARE(k.keyNumbers(), five.mid(0, 2));       // which the key took
    const QStringList log = f.takeLog();
    QVERIFY2(log.constLast().startsWith(QStringLiteral("Синхронизация остановлена")), qPrintable(log.join(u'|')));
    QCOMPARE(messagesAfterTheLoop(f), QStringList{log.constLast()});
    QVERIFY(f->operationBox()->isHidden());
}

void WindowJobsTest::backupKeepsTheScreenAsItIs()
{
    KeyOnLine k(true, kFile);
    FormFixture& f = k.f;
    QTemporaryDir dir;
    openList(f, writeFile(dir, QStringLiteral("other.csv"), numbers_csv::write({{"89001112233", 7}})));
    f.widget<QLineEdit>("T_in")->setText(QStringLiteral("77"));  // being edited, not written
    f.dialogs().nextSaveFile = dir.filePath(QStringLiteral("key"));  // ".json" is added

    f.widget<QAction>("Save_backup")->trigger();
    QVERIFY(f.dialogs().lastFilter.contains(QStringLiteral("|*.json")));
    QVERIFY(f->operationBox()->isVisible());
    QVERIFY(k.runJob());

    const QString path = dir.filePath(QStringLiteral("key.json"));
    const backup::ReadResult saved = backup::read(path);
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QCOMPARE(saved.backup.numbers, kFile);
    QCOMPARE(saved.backup.block, k.key().block());
    const QStringList log = f.takeLog();
    QVERIFY2(log.constLast().startsWith(QStringLiteral("Резервная копия сохранена в файл")), qPrintable(log.join(u'|')));
    QCOMPARE(messagesAfterTheLoop(f), QStringList{log.constLast()});
    // The job read the key for itself: neither the list nor the settings on screen changed.
    QCOMPARE(rows(f), QStringList{"89001112233/7"});
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("Из файла other.csv: 1 номер"));
    QCOMPARE(f.widget<QLineEdit>("T_in")->text(), QStringLiteral("77"));
}

void WindowJobsTest::howABackupEndedIsSaidOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("line");  // %1: the port
    QTest::newRow("the key refuses the password") << "password" << "Пароль не верный";
    QTest::newRow("the port pulled out mid-read") << "unplug" << "Порт %1 отключен";
}

void WindowJobsTest::howABackupEndedIsSaidOnce()
{
    // The key's refusal and the port lost are the job's result; the engine
    // does not log them as well, so the log says each once and the box
    // says it too.
    QFETCH(QString, fault);
    QFETCH(QString, line);
    KeyOnLine k(false, kFile);
    FormFixture& f = k.f;
    if (fault == QLatin1String("password"))
        f.widget<QLineEdit>("Password")->setText(QStringLiteral("1111"));
    else
        k.line->unplugAfter("R_OK");
    const QString said = line.contains(QLatin1String("%1")) ? line.arg(f.engine().Port_name) : line;
    QTemporaryDir dir;
    f.dialogs().nextSaveFile = dir.filePath(QStringLiteral("key"));
    f.widget<QAction>("Save_backup")->trigger();
    QVERIFY(k.runJob());
    const QStringList log = f.takeLog();
    QVERIFY2(log.count(said) == 1, qPrintable(log.join(u'|')));
    const QStringList messages = messagesAfterTheLoop(f);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.constFirst().contains(said), qPrintable(messages.constFirst()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("key.json"))));
}

void WindowJobsTest::restoreFromABackup()
{
    KeyOnLine k(false, {{"89000000001", 1}});
    FormFixture& f = k.f;
    QTemporaryDir dir;
    backup::Backup b;
    b.numbers = {{"89161234567", 12}, {"89031112233", 45}};
    b.block = sim::demoBlock(9973);
    b.port = QStringLiteral("COM1");
    b.taken = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    const QString path = dir.filePath(QStringLiteral("копия.json"));
    QVERIFY(backup::write(path, b).isEmpty());

    // "Нет": nothing is sent.
    f.dialogs().nextOpenFile = path;
    f.dialogs().answers << false;
    f.widget<QAction>("Restore_backup")->trigger();
    QCOMPARE(f.dialogs().questions,
             QStringList{"Номера в ключе будут стерты и заменены номерами из копии (2 номера), конфигурация будет "
                         "перезаписана. Восстановить ключ из копии копия.json?"});
    QVERIFY(f.takeWrites().isEmpty());

    // "Да", then "Нет" to the numbers the key would lose: the key was read, nothing changed.
    f.dialogs().nextOpenFile = path;
    f.dialogs().answers << true << false;
    f.widget<QAction>("Restore_backup")->trigger();
    QVERIFY(k.runJob());
    QCOMPARE(f.dialogs().questions.last(),
             QStringLiteral("В ключе будет удален 1 номер, добавлено 2 номера\nУдаляется 89000000001 кв. 1\n\n"
                            "Удалить эти номера из ключа?"));
    QCOMPARE(k.keyNumbers(), (QList<KeyNumber>{{"89000000001", 1}}));
    QCOMPARE(k.key().block(), sim::factoryBlock());
    const QString untouched = QStringLiteral("Восстановление не начато: удаление номеров не подтверждено, ключ не изменен");
    QCOMPARE(f.takeLog().constLast(), untouched);
    QCOMPARE(messagesAfterTheLoop(f), QStringList{untouched});
    const QList<QByteArray> writes = f.takeWrites();
    QCOMPARE(countWritesWith(writes, "ERASE") + countWritesWith(writes, "ADD") + countWritesWith(writes, "CONFW"), 0);
    f.dialogs().messages.clear();

    f.dialogs().nextOpenFile = path;
    f.dialogs().answers << true << true;
    f.widget<QAction>("Restore_backup")->trigger();
    QVERIFY(k.runJob());
    QCOMPARE(k.keyNumbers(), b.numbers);
    QCOMPARE(k.key().block(), b.block);
    QCOMPARE(f.takeLog().constLast(), QStringLiteral("Ключ совпадает с копией"));
    QCOMPARE(messagesAfterTheLoop(f), QStringList{"Ключ совпадает с копией"});
}

void WindowJobsTest::badBackupFileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");   // empty with missing: no file at all
    QTest::addColumn<bool>("missing");
    QTest::newRow("no such file") << QByteArray() << true;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("not JSON") << QByteArray("89161234567;12\r\n") << false;
    QTest::newRow("another format") << QByteArray(R"({"format": "something else", "version": 1})") << false;
}

void WindowJobsTest::badBackupFileSendsNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, missing);
    KeyOnLine k(false, {{"89000000001", 1}});
    FormFixture& f = k.f;
    QTemporaryDir dir;
    const QString path = missing ? dir.filePath(QStringLiteral("none.json")) : writeFile(dir, QStringLiteral("bad.json"), bytes);
    f.dialogs().nextOpenFile = path;
    f.dialogs().answers << true;
    f.widget<QAction>("Restore_backup")->trigger();
    QCOMPARE(f.dialogs().messages.size(), 1);
    QVERIFY2(f.dialogs().messages[0].contains(path), qPrintable(f.dialogs().messages[0]));
    QVERIFY(f.dialogs().questions.isEmpty());
    QVERIFY(!f->Operation_running());
    k.line->run(1000);
    QVERIFY(f.takeWrites().isEmpty());
    QCOMPARE(k.keyNumbers(), (QList<KeyNumber>{{"89000000001", 1}}));
}

void WindowJobsTest::buttonsAfterAJobSendTheBoxesAsTheyStand_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QByteArray>("add");  // the command the button sends
    QTest::newRow("on the cable") << false << QByteArray("ADD 9973 899955555557\r");
    QTest::newRow("through the modem") << true << QByteArray("ADD899955555557\x1A\r");
}

// A job sends numbers of its own; the buttons after it send what the boxes
// hold, untouched since before the job.
void WindowJobsTest::buttonsAfterAJobSendTheBoxesAsTheyStand()
{
    QFETCH(bool, modem);
    QFETCH(QByteArray, add);
    KeyOnLine k(modem);
    FormFixture& f = k.f;
    f.widget<QLineEdit>("Number_ab")->setText(QStringLiteral("89995555555"));
    f.widget<QLineEdit>("Kv")->setText(QStringLiteral("7"));
    QTemporaryDir dir;
    const QList<KeyNumber> two{{"89161111111", 1}, {"89264444444", 4}};
    openList(f, writeFile(dir, QStringLiteral("list.csv"), numbers_csv::write(two)));
    f.dialogs().answers << true;
    f.widget<QAction>("Write_list")->trigger();
    QVERIFY(k.runJob());
    QCOMPARE(k.keyNumbers(), two);
    f.takeWrites();

    f.widget<QToolButton>("Add")->click();
    QVERIFY(k.line->runUntil([&] { return !f->Button_job_running(); }, 60000));
    const QList<QByteArray> writes = f.takeWrites();
    QVERIFY2(writes.contains(add), qPrintable(QString::fromLatin1(writes.join(" | "))));
    QCOMPARE(countWritesWith(writes, modem ? "ADD" : "ADD "), 1);
    QCOMPARE(k.keyNumbers(), (two + QList<KeyNumber>{{"89995555555", 7}}));
    QVERIFY(rows(f).contains(QStringLiteral("89995555555/7")));
    QVERIFY(!rows(f).contains(QStringLiteral("89264444444/44")));

    // Delete goes for the number in the box too.
    f.widget<QToolButton>("Del")->click();
    QVERIFY(k.line->runUntil([&] { return !f->Button_job_running(); }, 60000));
    QCOMPARE(k.keyNumbers(), two);
    QCOMPARE(rows(f), (QStringList{"89161111111/1", "89264444444/4"}));
}

void WindowJobsTest::readCutShortSaysSoAndAsksBeforeTheListIsUsed_data()
{
    QTest::addColumn<bool>("modem");
    QTest::newRow("on the cable") << false;
    QTest::newRow("through the modem") << true;
}

// The key falls silent after the first frame of a list of 40: the window
// says the list is cut, never "В ключе", and asks before saving it or
// writing it back (which would delete the 19 numbers it never showed).
void WindowJobsTest::readCutShortSaysSoAndAsksBeforeTheListIsUsed()
{
    QFETCH(bool, modem);
    QList<KeyNumber> forty;
    for (int i = 0; i < 40; ++i)
        forty << KeyNumber{QStringLiteral("8916%1").arg(1000000 + i), i + 1};
    KeyOnLine k(modem, forty);
    FormFixture& f = k.f;
    k.line->loseAnswersTo("R_OK", 1);
    f.widget<QToolButton>("Read_numbers")->click();
    // A command typed for the port would come between the read and its frames.
    QVERIFY(!f.widget<QToolButton>("Button1")->isEnabled());
    QVERIFY(k.line->runUntil([&] { return !f->Button_job_running(); }, 120000));
    QVERIFY(f.widget<QToolButton>("Button1")->isEnabled());
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 21);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("Считано не полностью: 21 номер"));
    QVERIFY2(f.takeLog().contains(QStringLiteral("Номера не считаны: ключ не ответил")), qPrintable(f.logLines().join('\n')));

    // Saving and writing back ask first; "Нет" leaves everything as it is.
    f.dialogs().nextSaveFile = QDir(QDir::tempPath()).filePath(QStringLiteral("never-written.csv"));
    f.widget<QAction>("Save_list")->trigger();
    QCOMPARE(f.dialogs().questions.size(), 1);
    QVERIFY2(f.dialogs().questions[0].contains(QStringLiteral("считан из ключа не полностью: в нем только 21 номер")),
             qPrintable(f.dialogs().questions[0]));
    QVERIFY(!QFile::exists(f.dialogs().nextSaveFile));
    f.widget<QAction>("Write_list")->trigger();
    QCOMPARE(f.dialogs().questions.size(), 2);
    QVERIFY(f.dialogs().questions[1].contains(QStringLiteral("не полностью")));
    QVERIFY(!f->Operation_running());
    QCOMPARE(k.keyNumbers().size(), 40);

    // A whole read afterwards is the key's list again.
    f.widget<QToolButton>("Read_numbers")->click();
    QVERIFY(k.line->runUntil([&] { return !f->Button_job_running(); }, 120000));
    QCOMPARE(f.widget<QTableWidget>("Numbers")->rowCount(), 40);
    QCOMPARE(f.widget<QLabel>("List_caption")->text(), QStringLiteral("В ключе: 40 номеров"));
}

void WindowJobsTest::refusedInputShowsItsTextAndSendsNothing_data()
{
    QTest::addColumn<QString>("control");   // the menu item or button pressed
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QString>("box");       // the box holding what the job refuses
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("logTail");  // the log's last lines once the job has ended
    QTest::addColumn<QStringList>("errors");   // the standard error display
    QTest::addColumn<QByteArray>("neverSent"); // empty: nothing at all goes out
    const QString notANumber = QStringLiteral("'12a4' is not a valid integer value");
    const QString reading = QStringLiteral("Идет чтение конфигурации. Ждите...");
    const QString tooLong = QStringLiteral("Команда не отправлена: длиннее 99 символов");
    const QString wrongLength = phone::problemText(phone::Problem::WrongLength);
    const QString longText(100, u'1');

    QTest::newRow("configuration read, cable") << "N6" << false << "Password" << "12a4" << QStringList{reading}
                                               << QStringList{notANumber} << QByteArray();
    QTest::newRow("configuration read, modem") << "N6" << true << "Password" << "12a4" << QStringList{reading}
                                               << QStringList{notANumber} << QByteArray();
    QTest::newRow("configuration write") << "N7" << false << "Password" << "12a4" << QStringList{}
                                         << QStringList{notANumber} << QByteArray();
    // Through the modem the list is read first; the block's read refuses.
    QTest::newRow("backup, modem") << "Save_backup" << true << "Password" << "12a4"
                                   << QStringList{reading, notANumber} << QStringList{notANumber}
                                   << QByteArray("CONFR");
    QTest::newRow("restore") << "Restore_backup" << false << "Password" << "12a4" << QStringList{}
                             << QStringList{notANumber} << QByteArray();
    // Refusals the engine logs itself: their line, no box.
    QTest::newRow("list read, a command too long") << "Read_numbers" << false << "Password" << longText
                                                   << QStringList{tooLong} << QStringList{} << QByteArray();
    QTest::newRow("erase, a command too long") << "Erase_numbers" << false << "Password" << longText
                                               << QStringList{tooLong} << QStringList{} << QByteArray();
    QTest::newRow("new password too long") << "ChPass" << false << "New_pass" << longText << QStringList{tooLong}
                                           << QStringList{} << QByteArray();
    QTest::newRow("add, a short number") << "Add" << false << "Number_ab" << "8916123" << QStringList{wrongLength}
                                         << QStringList{} << QByteArray();
    QTest::newRow("delete, a short number") << "Del" << true << "Number_ab" << "8916123" << QStringList{wrongLength}
                                            << QStringList{} << QByteArray();
    QTest::newRow("APN, a short key number") << "Send_APN" << true << "Number_device" << "8903"
                                             << QStringList{wrongLength} << QStringList{} << QByteArray();
}

// Every button whose job refuses what a box holds says why: a conversion in
// the standard error display, what the engine refuses in its log line; the
// job sends nothing it refused, writes no file, and the window is free again.
void WindowJobsTest::refusedInputShowsItsTextAndSendsNothing()
{
    QFETCH(QString, control);
    QFETCH(bool, modem);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, logTail);
    QFETCH(QStringList, errors);
    QFETCH(QByteArray, neverSent);
    KeyOnLine k(modem, kFile);
    FormFixture& f = k.f;
    QTemporaryDir dir;
    backup::Backup b;
    b.numbers = kFile;
    b.block = sim::demoBlock(9973);
    b.taken = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    const QString backupFile = dir.filePath(QStringLiteral("копия.json"));
    QVERIFY(backup::write(backupFile, b).isEmpty());
    const QString saved = dir.filePath(QStringLiteral("новая.json"));
    f.dialogs().nextOpenFile = backupFile;
    f.dialogs().nextSaveFile = saved;
    f.dialogs().answers << true;  // the erase's question
    const QByteArray blockBefore = k.key().block();
    auto* edit = f->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setText(text);
    f.takeLog();

    QVERIFY2(press(f, control), qPrintable(control));
    QVERIFY(k.line->runUntil([&] { return !f->Operation_running() && !f->Button_job_running(); }, 300000));
    k.line->run(1000);
    QCoreApplication::processEvents();

    const QStringList log = f.takeLog();
    QVERIFY2(log.size() >= logTail.size(), qPrintable(log.join(u'|')));
    QCOMPARE(log.mid(log.size() - logTail.size()), logTail);
    QCOMPARE(f.dialogs().errors, errors);
    QCOMPARE(f.dialogs().messages, QStringList{});
    const QList<QByteArray> writes = f.takeWrites();
    if (neverSent.isEmpty())
        QCOMPARE(writes, QList<QByteArray>{});
    else
        QCOMPARE(countWritesWith(writes, neverSent), 0);
    QVERIFY(!QFileInfo::exists(saved));
    QCOMPARE(k.keyNumbers(), kFile);
    QCOMPARE(k.key().block(), blockBefore);
    QVERIFY(!f->Operation_running() && !f->Button_job_running());
}

QTEST_MAIN(WindowJobsTest)
#include "test_window_jobs.moc"
