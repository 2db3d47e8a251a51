// The manual pages say what --help says: every command, option and exit
// status of gsm-key's help is in its manual page, and the exit statuses are
// the same set; the simulator's page describes exactly the options of its
// help; the configurator's page names its settings file.

#include "cli/cli_options.h"
#include "options.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The page's source as plain text: "\-" as "-", no font changes.
QString manual(const char* name)
{
    QFile f(QStringLiteral(GSMKEY_SOURCE_DIR "/docs/man/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.remove(u'"');
    return text;
}

// The lines of one part of the help: after the line `heading` until the next
// heading (a line that does not start with a blank).
QStringList helpPart(const QString& help, const QString& heading)
{
    QStringList out;
    bool in = heading.isEmpty();
    const QStringList lines = help.split(u'\n');
    for (int i = heading.isEmpty() ? 1 : 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (!line.startsWith(u' ')) {
            if (in && !(heading.isEmpty() && i == 0))
                break;
            in = line == heading;
            continue;
        }
        if (in)
            out << line;
    }
    return out;
}

// The exit statuses a page lists under its heading.
QSet<QString> manualStatuses(const QString& page)
{
    const qsizetype from = page.indexOf(QStringLiteral(".SH КОДЫ ВОЗВРАТА"));
    const qsizetype to = page.indexOf(QStringLiteral(".SH"), from + 4);
    QSet<QString> out;
    const QRegularExpression entry(QStringLiteral("^\\.B (\\d+)$"), QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(page.mid(from, to - from)); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

}  // namespace

class ManualTest : public QObject {
    Q_OBJECT
private slots:
    void toolPageListsWhatHelpLists();
    void simulatorPageDescribesTheOptionsOfItsHelp();
    void configuratorPage();
};

void ManualTest::toolPageListsWhatHelpLists()
{
    const QString help = cli::usage();
    const QString page = manual("gsm-key.1");
    QVERIFY(!page.isEmpty());

    const QStringList commands = helpPart(help, QString());
    QVERIFY(commands.size() >= 15);
    for (const QString& line : commands) {
        // "  numbers read [-o FILE]     the key's list..." -> "numbers read"
        const QString words =
            QRegularExpression(QStringLiteral("^[a-z]+(?: [a-z]+)?")).match(line.trimmed()).captured(0);
        QVERIFY(!words.isEmpty());
        QVERIFY2(page.contains(words), qPrintable(words));
    }
    const QStringList options = helpPart(help, QStringLiteral("options:"));
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z-]+|-h)\\b"));
    int seen = 0;
    for (const QString& line : options)
        for (auto it = option.globalMatch(line); it.hasNext(); ++seen) {
            const QString o = it.next().captured(1);
            QVERIFY2(page.contains(o), qPrintable(o));
        }
    QVERIFY(seen >= 10);
    QSet<QString> statuses;
    for (const QString& line : helpPart(help, QStringLiteral("exit status:")))
        statuses << line.trimmed().section(u' ', 0, 0);
    QVERIFY(statuses.contains(QStringLiteral("5")));
    QCOMPARE(manualStatuses(page), statuses);
}

void ManualTest::simulatorPageDescribesTheOptionsOfItsHelp()
{
    const QString page = manual("gsm-key-simulator.1");
    QVERIFY(page.contains(QStringLiteral(".TH GSM-KEY-SIMULATOR 1")));
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--[a-z-]+|-h)\\b"));
    QSet<QString> helped;
    for (auto it = option.globalMatch(sim::helpText()); it.hasNext();)
        helped << it.next().captured(1);
    QVERIFY(helped.contains(QStringLiteral("--role")));
    // The options the page describes: the first line of each of its entries.
    QSet<QString> described;
    const QStringList lines = page.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == QLatin1String(".TP"))
            for (auto it = option.globalMatch(lines[i]); it.hasNext();)
                described << it.next().captured(1);
    // Beside them the page has its -h and --help, as the other pages do.
    QVERIFY(described.remove(QStringLiteral("-h")) && described.remove(QStringLiteral("--help")));
    QCOMPARE(described, helped);
    // How the demonstration starts it.
    QVERIFY(page.contains(QStringLiteral("scripts/run")));
    QCOMPARE(manualStatuses(page), (QSet<QString>{"0", "1", "2"}));
}

void ManualTest::configuratorPage()
{
    const QString page = manual("gsm-key-configurator.1");
    QVERIFY(page.contains(QStringLiteral(".TH GSM-KEY-CONFIGURATOR 1")));
    QVERIFY(page.contains(QString::fromUtf8("\xD0\xA1onfig.ini")));  // the settings file, Cyrillic first letter
    QCOMPARE(manualStatuses(page), QSet<QString>{QStringLiteral("0")});
}

QTEST_GUILESS_MAIN(ManualTest)
#include "test_manual.moc"
