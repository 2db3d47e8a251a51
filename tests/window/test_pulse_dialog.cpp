// The relay pulse dialog: loading the train from the configuration block it
// is given, storing it back on every change, the drawn square wave, and the
// block given back to the window (or not, when cancelled).

#include "support/form_fixture.h"

#include "engine/values/conf_block.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QtTest>

namespace {

// The fields as the dialog has stored them into its block.
std::uint32_t pulseMs(FormFixture& f) { return conf::get(f.pulseDialog().Block().data(), conf::Pulse_ms, 4); }
std::uint32_t pauseMs(FormFixture& f) { return conf::get(f.pulseDialog().Block().data(), conf::Pause_ms, 4); }
int repeats(FormFixture& f) { return f.pulseDialog().Block()[conf::Repeats]; }

// Opens the dialog as the user does: choosing "Импульс" in the relay list.
TForm3& show(FormFixture& f)
{
    f.widget<QComboBox>("RELE_REJ")->setCurrentIndex(3);
    f.widget<QComboBox>("RELE_REJ")->activated(3);
    return f.pulseDialog();
}

}  // namespace

class PulseDialogTest : public QObject {
    Q_OBJECT
private slots:
    void startShowsTheSeededTrain();
    void chartIsBuiltWhenFirstShown();
    void loadingChoosesTheUnit_data();
    void loadingChoosesTheUnit();
    void hourUnitIsStoredAndShownInSeconds();
    void newBlockAfterReadIsShownInItsUnit();
    void repetitions();
    void zeroPauseGivesSharedEdges();
    void invalidEntriesAreRejected_data();
    void invalidEntriesAreRejected();
    void emptyBoxesBecomeOne();
    void theBlockComesBackHoweverClosed_data();
    void theBlockComesBackHoweverClosed();
};

void PulseDialogTest::startShowsTheSeededTrain()
{
    FormFixture f;
    TForm3& d = show(f);
    QCOMPARE(f.dialogs().shownModal.size(), 1);
    QCOMPARE(d.windowTitle(), QStringLiteral("Параметры импульса"));
    QCOMPARE(d.act_time->text(), QStringLiteral("5000"));
    QCOMPARE(d.act_mul->currentText(), QStringLiteral("мсек"));
    QCOMPARE(d.pause_time->text(), QStringLiteral("50"));
    QCOMPARE(d.pause_mul->currentText(), QStringLiteral("мсек"));
    QCOMPARE(d.povtor->text(), QStringLiteral("1"));
    const QList<QPointF> expected{{0, 1}, {5000, 1}, {5000, 0}, {5050, 0}};
    QCOMPARE(d.Series1->points(), expected);
}

void PulseDialogTest::chartIsBuiltWhenFirstShown()
{
    FormFixture f;
    TForm3& d = f.pulseDialog();
    // Start-up leaves the chart library alone.
    QVERIFY(!d.Chart);
    QVERIFY(!d.Series1);
    // A change made before the dialog ever showed still goes into its block.
    d.povtor->setText(QStringLiteral("3"));
    QCOMPARE(repeats(f), 3);
    QVERIFY(f.dialogs().errors.isEmpty());

    // A square wave as long high as low, twice.
    putBlock(f, conf::Pulse_ms, 4, 1000);
    putBlock(f, conf::Pause_ms, 4, 1000);
    setBlockByte(f, conf::Repeats, 2);
    QImage picture;
    QSize size, hint;
    f.dialogs().onShowModal = [&](QDialog*) {
        QCoreApplication::processEvents();  // the chart lays itself out
        size = d.size();
        hint = d.sizeHint();
        picture = d.Chart->grab().toImage();
    };
    show(f);
    QVERIFY(d.Chart);
    QCOMPARE(d.Chart->chart()->series(), QList<QAbstractSeries*>{d.Series1});
    const QList<QPointF> train{{0, 1}, {1000, 1}, {1000, 0}, {2000, 0}, {2000, 1}, {3000, 1}, {3000, 0}, {4000, 0}};
    QCOMPARE(d.Series1->points(), train);
    // Built before the dialog took its size: the dialog has its whole room.
    QCOMPARE(size, hint);
    QVERIFY(d.Chart->width() >= 420 && d.Chart->height() >= 180);
    // Drawn: green at the high level (upper half) and at the low one (lower half).
    int upper = 0, lower = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.green() > 160 && c.red() < 100 && c.blue() < 100)
                ++(y < picture.height() / 2 ? upper : lower);
        }
    QVERIFY2(upper > 100 && lower > 100, qPrintable(QStringLiteral("%1 %2").arg(upper).arg(lower)));
    // The chart comes first in the tab order, so it has the focus as the
    // dialog opens, and Tab goes from it through the boxes, as when the chart
    // was made with the dialog.
    QStringList order;
    for (QWidget* w = d.nextInFocusChain(); w != &d; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order << w->objectName();
    QCOMPARE(order, (QStringList{"Chart", "act_time", "act_mul", "pause_time", "pause_mul", "povtor"}));

    // Shown again, it keeps its chart.
    QChartView* chart = d.Chart;
    f.dialogs().onShowModal = nullptr;
    show(f);
    QCOMPARE(d.Chart, chart);
    QCOMPARE(d.findChildren<QChartView*>().size(), 1);
}

void PulseDialogTest::loadingChoosesTheUnit_data()
{
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("storedBack");
    QTest::newRow("9999 ms") << 9999u << "9999" << 0 << 9999u;
    QTest::newRow("10 s") << 10000u << "10" << 1 << 10000u;
    QTest::newRow("10.5 s rounds down") << 10500u << "10" << 1 << 10000u;
    QTest::newRow("9999 s") << 9999000u << "9999" << 1 << 9999000u;
    QTest::newRow("one ms more: minutes") << 9999001u << "166" << 2 << 166u * 60000u;
    QTest::newRow("9999 min") << 599940000u << "9999" << 2 << 599940000u;
    QTest::newRow("beyond minutes: hours") << 720000000u << "200" << 3 << 720000000u;
    QTest::newRow("largest value") << 0xFFFFFFFFu << "1193" << 3 << 1193u * 3600000u;
    QTest::newRow("zero") << 0u << "0" << 0 << 0u;
}

void PulseDialogTest::loadingChoosesTheUnit()
{
    QFETCH(quint32, stored);
    QFETCH(QString, text);
    QFETCH(int, unit);
    QFETCH(quint32, storedBack);
    FormFixture f;
    // The pulse and the pause follow the same rule; the pause gets the value
    // while the pulse keeps its seed, so the two units are set independently.
    putBlock(f, conf::Pause_ms, 4, stored);
    TForm3& d = show(f);
    QCOMPARE(d.pause_time->text(), text);
    QCOMPARE(d.pause_mul->currentIndex(), unit);
    QCOMPARE(pauseMs(f), storedBack);
    QCOMPARE(d.act_mul->currentIndex(), 0);
    QCOMPARE(pulseMs(f), 5000u);

    putBlock(f, conf::Pulse_ms, 4, stored);
    show(f);
    QCOMPARE(d.act_time->text(), text);
    QCOMPARE(d.act_mul->currentIndex(), unit);
    QCOMPARE(pulseMs(f), storedBack);
    QVERIFY(f.dialogs().errors.isEmpty());
}

void PulseDialogTest::hourUnitIsStoredAndShownInSeconds()
{
    FormFixture f;
    TForm3& d = f.pulseDialog();
    f.dialogs().onShowModal = [&](QDialog*) {
        d.act_time->setText(QStringLiteral("2"));
        d.act_mul->setCurrentIndex(3);
        d.act_mul->activated(3);
    };
    show(f);
    QCOMPARE(d.Act_factor, 3600000);
    QCOMPARE(pulseMs(f), 7200000u);
    QCOMPARE(conf::get(f->guardPage().block().data(), conf::Pulse_ms, 4), 7200000u);  // given back to the window
    QCOMPARE(d.Series1->points().at(1), QPointF(7200000, 1));
    f.dialogs().onShowModal = nullptr;
    show(f);
    QCOMPARE(d.act_time->text(), QStringLiteral("7200"));
    QCOMPARE(d.act_mul->currentText(), QStringLiteral("сек"));
    QCOMPARE(d.Act_factor, 1000);
    QCOMPARE(pulseMs(f), 7200000u);
}

void PulseDialogTest::newBlockAfterReadIsShownInItsUnit()
{
    FormFixture f;
    TForm3& d = show(f);
    QCOMPARE(d.act_mul->currentIndex(), 0);
    // A configuration reply (or a file) brings 10 s while the dialog last showed milliseconds.
    putBlock(f, conf::Pulse_ms, 4, 10000);
    show(f);
    QCOMPARE(d.act_time->text(), QStringLiteral("10"));
    QCOMPARE(d.act_mul->currentText(), QStringLiteral("сек"));
    QCOMPARE(pulseMs(f), 10000u);
}

void PulseDialogTest::repetitions()
{
    FormFixture f;
    TForm3& d = show(f);
    d.povtor->setText(QStringLiteral("0"));
    QVERIFY(d.Series1->points().isEmpty());
    QCOMPARE(repeats(f), 0);
    d.povtor->setText(QStringLiteral("256"));
    QCOMPARE(d.povtor->text(), QStringLiteral("255"));
    QCOMPARE(repeats(f), 255);
    const QList<QPointF> points = d.Series1->points();
    QCOMPARE(points.size(), 1020);
    QCOMPARE(points.last(), QPointF(255.0 * 5050, 0));
    for (int i = 1; i < points.size(); ++i)
        QVERIFY(points[i].x() >= points[i - 1].x());
}

void PulseDialogTest::zeroPauseGivesSharedEdges()
{
    FormFixture f;
    TForm3& d = show(f);
    d.povtor->setText(QStringLiteral("2"));
    d.pause_time->setText(QStringLiteral("0"));
    const QList<QPointF> expected{{0, 1}, {5000, 1}, {5000, 0}, {5000, 0},
                                  {5000, 1}, {10000, 1}, {10000, 0}, {10000, 0}};
    QCOMPARE(d.Series1->points(), expected);
    QCOMPARE(pauseMs(f), 0u);
}

void PulseDialogTest::invalidEntriesAreRejected_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hours");   // unit of the pulse: hours when 1
    QTest::addColumn<QString>("error");
    QTest::newRow("letters") << "act_time" << "12a" << 0 << "'12a' is not a valid integer value";
    QTest::newRow("negative pulse") << "act_time" << "-5" << 0
                                    << "Длительность и число повторений не могут быть отрицательными";
    QTest::newRow("negative count") << "povtor" << "-1" << 0
                                    << "Длительность и число повторений не могут быть отрицательными";
    QTest::newRow("negative pause") << "pause_time" << "-50" << 0
                                    << "Длительность и число повторений не могут быть отрицательными";
    QTest::newRow("9999 hours") << "act_time" << "9999" << 1
                                << "Длительность не может превышать 4294967295 мсек (1193 час)";
}

void PulseDialogTest::invalidEntriesAreRejected()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(int, hours);
    QFETCH(QString, error);
    FormFixture f;
    TForm3& d = show(f);
    if (hours) {
        d.act_time->setText(QStringLiteral("1"));
        d.act_mul->setCurrentIndex(3);
        d.act_mul->activated(3);
    }
    const ConfBlock before = d.Block();
    const QList<QPointF> pointsBefore = d.Series1->points();
    d.findChild<QLineEdit*>(box)->setText(text);
    QCOMPARE(f.dialogs().errors, QStringList{error});
    QVERIFY(d.Block() == before);
    QCOMPARE(d.Series1->points(), pointsBefore);
}

void PulseDialogTest::emptyBoxesBecomeOne()
{
    FormFixture f;
    TForm3& d = show(f);
    for (QLineEdit* box : {d.act_time, d.pause_time, d.povtor})
        box->clear();
    QCOMPARE(d.act_time->text(), QStringLiteral("1"));
    QCOMPARE(d.pause_time->text(), QStringLiteral("1"));
    QCOMPARE(d.povtor->text(), QStringLiteral("1"));
    QCOMPARE(pulseMs(f), 1u);
    QCOMPARE(pauseMs(f), 1u);
    QVERIFY(f.dialogs().errors.isEmpty());
}

void PulseDialogTest::theBlockComesBackHoweverClosed_data()
{
    // The dialog has no Cancel: Escape closes it as the close button does.
    QTest::addColumn<QString>("end");
    QTest::newRow("the close button") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("hidden by the program") << "hide";
}

void PulseDialogTest::theBlockComesBackHoweverClosed()
{
    QFETCH(QString, end);
    FormFixture f;
    TForm3& d = f.pulseDialog();
    // The user sets a train of 2 s pulses, 3 s pauses, 4 times; meanwhile a
    // configuration reply changes the block's other fields.
    f.dialogs().onShowModal = [&](QDialog*) {
        d.act_time->setText(QStringLiteral("2000"));
        d.pause_time->setText(QStringLiteral("3000"));
        d.povtor->setText(QStringLiteral("4"));
        setBlockByte(f, conf::Options, 0x1F);
        setBlockByte(f, conf::Disarm_delay_s, 77);
        if (end == QLatin1String("close"))
            d.close();
        else if (end == QLatin1String("escape"))
            QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isHidden() == (end != QLatin1String("hide")));
    };
    show(f);
    QVERIFY(f.dialogs().errors.isEmpty());
    QCOMPARE(f->guardPage().block()[conf::Options], std::uint8_t(0x1F));
    QCOMPARE(f->guardPage().block()[conf::Disarm_delay_s], std::uint8_t(77));
    QCOMPARE(conf::get(f->guardPage().block().data(), conf::Pulse_ms, 4), 2000u);
    QCOMPARE(conf::get(f->guardPage().block().data(), conf::Pause_ms, 4), 3000u);
    QCOMPARE(int(f->guardPage().block()[conf::Repeats]), 4);
    // Shown again, it starts from the window's block, not from what it was
    // left with.
    f.dialogs().onShowModal = nullptr;
    show(f);
    QCOMPARE(d.act_time->text(), QStringLiteral("2000"));
    QCOMPARE(d.povtor->text(), QStringLiteral("4"));
}

QTEST_MAIN(PulseDialogTest)
#include "test_pulse_dialog.moc"
