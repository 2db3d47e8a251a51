// The configurator against the simulator over a pseudo-terminal: the real
// serial port, the real timers and the simulated key, modem or bootloader on
// the other end.

#include "support/form_fixture.h"
#include "support/sim_process.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kDeviceLinked = QStringLiteral("Coeдинение установлено: \"Велтора\"");

// A window on the simulator's pseudo-terminal, its port stored in the settings.
std::unique_ptr<FormFixture> windowOn(const SimProcess& sim)
{
    return std::make_unique<FormFixture>(
        FixtureOptions{.ports = {sim.ptyPath()},
                       .settingsText = QStringLiteral("[Config]\r\nPort=%1\r\n").arg(sim.ptyPath()),
                       .realSerial = true});
}

void showPage(FormFixture& f, int page)
{
    f->TreeView->setCurrentItem(f->TreeView->topLevelItem(page));
    f->TreeViewClick();
}

QByteArray makeImage(int size)
{
    QByteArray image(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        image[i] = char((i * 37 + (i >> 7) * 11 + 3) & 0xFF);
    return image;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void firmwareArrivesByteForByte_data();
    void firmwareArrivesByteForByte();
};

void EndToEndTest::firmwareArrivesByteForByte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("progress");  // values of the progress bar after each block
    QTest::newRow("200 bytes, first packet refused") << 200 << QList<int>{640, 1000};
    QList<int> full;
    for (int block = 1; block <= 120; ++block)
        full << block * 1000 / 120;
    QTest::newRow("15360 bytes, first packet refused") << 15360 << full;
}

void EndToEndTest::firmwareArrivesByteForByte()
{
    QFETCH(int, size);
    QFETCH(QList<int>, progress);
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    const QString receivedPath = dir.filePath(QStringLiteral("received.bin"));
    const QByteArray image = makeImage(size);
    {
        QFile file(imagePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
    }
    SimProcess sim({"--role", "bootloader", "--fail-checksum", "1", "--image-out", receivedPath,
                    "--prompt-interval", "200", "--gap", "0", "--reply-delay", "5"});
    QVERIFY2(sim.started(), qPrintable(sim.error()));
    auto f = windowOn(sim);

    // On the firmware page the window waits for the bootloader's prompt.
    QTRY_VERIFY_WITH_TIMEOUT(f->form().Port_opened, 5000);
    showPage(*f, 3);
    QTRY_VERIFY_WITH_TIMEOUT(f->form().StatusText(2).startsWith(QStringLiteral("Coeдинение установлено: Загрузчик v.")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f->form().Open_FW->isEnabled(), 3000);

    QList<int> seen;
    QObject::connect(f->form().FW_load, &QProgressBar::valueChanged, [&](int v) {
        if (v > 0 && (seen.isEmpty() || seen.last() != v))
            seen << v;
    });
    f->dialogs().nextOpenFile = imagePath;
    f->form().Open_FW->click();
    QVERIFY(f->form().Program->isEnabled());
    f->form().Program->click();
    QTRY_VERIFY_WITH_TIMEOUT(f->logLines().contains(QStringLiteral("Программирование завершено")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(f->dialogs().messages, QStringList{QStringLiteral("Программирование завершено")}, 3000);
    QCOMPARE(seen, progress);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receivedPath), 5000);
    QFile received(receivedPath);
    QVERIFY(received.open(QIODevice::ReadOnly));
    const QByteArray got = received.readAll();
    QCOMPARE(got.left(size), image);
    QCOMPARE(got.mid(size), QByteArray(got.size() - size, char(0xFF)));  // padding of the last block
    QVERIFY(sim.log().contains(QStringLiteral("checksum")) || sim.log().contains(QStringLiteral("@")));

    // Back on the first page the polling finds the key's application.
    showPage(*f, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f->form().StatusText(2), kDeviceLinked, 10000);
    QVERIFY(f->dialogs().errors.isEmpty());
}

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
