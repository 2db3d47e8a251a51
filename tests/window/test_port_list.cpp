// The port list of the window follows the adapters as they come and go,
// without disturbing the chosen port or what the user is typing.

#include "support/form_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// Notes the window's paints in a list of what happened, in order.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QStringList& order) : order_(order) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            order_ << QStringLiteral("painted");
        return false;
    }

private:
    QStringList& order_;
};
} // namespace

class PortListTest : public QObject {
    Q_OBJECT
private slots:
    void portListFollowsTheAdapters_data();
    void portListFollowsTheAdapters();
    void portListIsRefreshedWhileTheProgramRuns();
    void portListIsFilledAfterTheFirstPaint();
};

void PortListTest::portListFollowsTheAdapters_data()
{
    QTest::addColumn<QStringList>("atStart");
    QTest::addColumn<QString>("picked");    // chosen from the list ("" = none)
    QTest::addColumn<QString>("typed");     // then typed into the box ("" = none)
    QTest::addColumn<QStringList>("now");   // what the enumeration finds later
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("adapter plugged in")
        << QStringList{"ttyS0"} << "ttyS0" << "" << QStringList{"ttyS0", "ttyUSB0"}
        << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("adapter unplugged")
        << QStringList{"ttyS0", "ttyUSB0"} << "ttyS0" << "" << QStringList{"ttyS0"}
        << QStringList{"ttyS0"};
    QTest::newRow("chosen adapter unplugged stays")
        << QStringList{"ttyS0", "ttyUSB0"} << "ttyUSB0" << "" << QStringList{"ttyS0"}
        << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("new adapter in the enumeration's order")
        << QStringList{"ttyACM0", "ttyUSB1"} << "ttyUSB1" << "" << QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"}
        << QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"};
    // The current item goes, but the user's typed name is what counts.
    QTest::newRow("current item unplugged under a typed name")
        << QStringList{"ttyUSB0", "ttyUSB1"} << "ttyUSB0" << "/dev/pts/4" << QStringList{"ttyUSB1"}
        << QStringList{"ttyUSB1"};
    // The name from the settings file ("COM1" by default) stays in the box.
    QTest::newRow("first adapter into an empty list")
        << QStringList{} << "" << "" << QStringList{"ttyUSB0"} << QStringList{"ttyUSB0"};
    QTest::newRow("every adapter unplugged")
        << QStringList{"ttyUSB0", "ttyUSB1"} << "" << "" << QStringList{} << QStringList{};
}

void PortListTest::portListFollowsTheAdapters()
{
    QFETCH(QStringList, atStart);
    QFETCH(QString, picked);
    QFETCH(QString, typed);
    QFETCH(QStringList, now);
    QFETCH(QStringList, listed);
    FixtureOptions o;
    o.ports = atStart;
    FormFixture f(o);
    QComboBox* box = f.widget<QComboBox>("Port_Box");
    if (!picked.isEmpty()) {
        const int i = box->findText(picked);
        QVERIFY(i >= 0);
        box->setCurrentIndex(i);
        emit box->activated(i);  // the user's choice
    }
    if (!typed.isEmpty()) {
        box->lineEdit()->setText(typed);
        emit box->lineEdit()->textEdited(typed);
    }
    f.openPort();
    QVERIFY(f.engine().Link_state().portOpen);
    const QString text = box->currentText();
    const QString chosen = f.engine().Port_name;
    QSignalSpy activated(box, &QComboBox::activated);
    QSignalSpy indexChanged(box, &QComboBox::currentIndexChanged);
    QSignalSpy edited(box->lineEdit(), &QLineEdit::textEdited);

    f.ports = now;
    f->settingsPage().Timer_portsTimer();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, listed);
    QCOMPARE(box->currentText(), text);
    // No change handler ran: the chosen port is neither renamed nor reopened.
    QCOMPARE(f.engine().Port_name, chosen);
    QVERIFY(f.engine().Link_state().portOpen);
    QCOMPARE(activated.count(), 0);
    QCOMPARE(indexChanged.count(), 0);
    QCOMPARE(edited.count(), 0);
}

void PortListTest::portListIsRefreshedWhileTheProgramRuns()
{
    FormFixture f;
    // Running from start-up, often enough for an adapter to show within 2 s.
    QVERIFY(f.widget<QTimer>("Timer_ports")->isActive());
    QVERIFY(f.widget<QTimer>("Timer_ports")->interval() <= 2000);
    // One tick of it, delivered at once, brings a new adapter in.
    f.ports = {QStringLiteral("COM1"), QStringLiteral("ttyUSB9")};
    QTimerEvent tick(f.widget<QTimer>("Timer_ports")->timerId());
    QCoreApplication::sendEvent(f.widget<QTimer>("Timer_ports"), &tick);
    QCOMPARE(f.widget<QComboBox>("Port_Box")->findText(QStringLiteral("ttyUSB9")), 1);

    // Half-way through a name typed into the box, a refresh leaves the text,
    // the cursor and the selection alone.
    f->show();
    QLineEdit* edit = f.widget<QComboBox>("Port_Box")->lineEdit();
    edit->setText(QStringLiteral("ttyUS"));
    edit->setSelection(2, 3);
    f.ports = {QStringLiteral("COM1"), QStringLiteral("ttyUSB0")};
    f->settingsPage().Timer_portsTimer();
    QCOMPARE(f.widget<QComboBox>("Port_Box")->count(), 2);  // ttyUSB9 went, ttyUSB0 came
    QCOMPARE(f.widget<QComboBox>("Port_Box")->itemText(1), QStringLiteral("ttyUSB0"));
    QCOMPARE(edit->text(), QStringLiteral("ttyUS"));
    QCOMPARE(edit->selectionStart(), 2);
    QCOMPARE(edit->selectedText(), QStringLiteral("yUS"));

    // While the user has the list open it does not change under the pointer.
    f.widget<QComboBox>("Port_Box")->showPopup();
    QVERIFY(f.widget<QComboBox>("Port_Box")->view()->isVisible());
    f.ports = {QStringLiteral("COM1"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")};
    f->settingsPage().Timer_portsTimer();
    QCOMPARE(f.widget<QComboBox>("Port_Box")->count(), 2);
    f.widget<QComboBox>("Port_Box")->hidePopup();
    f->settingsPage().Timer_portsTimer();
    QCOMPARE(f.widget<QComboBox>("Port_Box")->count(), 3);
}

void PortListTest::portListIsFilledAfterTheFirstPaint()
{
    // The enumeration test-opens every port: start-up leaves it until the
    // window is on the screen. The settings name a port of their own.
    FixtureOptions o;
    o.ports = {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    o.settingsText = QStringLiteral("[Config]\r\nPort=/dev/pts/7\r\n");
    o.painted = false;
    FormFixture f(o);
    QComboBox* box = f.widget<QComboBox>("Port_Box");
    QStringList order;
    f.onEnumerate = [&] { order << QStringLiteral("enumerated"); };
    PaintWatch watch(order);
    f->installEventFilter(&watch);

    // Constructed, its events run, nothing painted yet: the box holds the
    // settings' port and no list.
    QCoreApplication::processEvents();
    QCOMPARE(f.enumerations, 0);
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/7"));
    QSignalSpy activated(box, &QComboBox::activated);
    QSignalSpy edited(box->lineEdit(), &QLineEdit::textEdited);

    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form()));
    QTRY_COMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("ttyS0"));
    QCOMPARE(box->itemText(1), QStringLiteral("ttyUSB0"));
    QCOMPARE(order.mid(0, 2), (QStringList{QStringLiteral("painted"), QStringLiteral("enumerated")}));
    // The settings' port stays the box's text and the port polled for; no
    // change handler ran.
    QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(box->toolTip(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(f.engine().Port_name, QStringLiteral("/dev/pts/7"));
    QCOMPARE(activated.count(), 0);
    QCOMPARE(edited.count(), 0);

    // Later paints leave the list to its refresh timer.
    f->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(f.enumerations, 1);
}

QTEST_MAIN(PortListTest)
#include "test_port_list.moc"
