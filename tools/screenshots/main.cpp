// Takes a picture of every page of the main window and of its dialogs, for
// the README:  gsm-key-screenshots OUTPUT_FOLDER SIMULATOR
// The window runs on the simulated key with its demo numbers and settings:
// it finds the key, reads the number list and the configuration, then each
// page is shown and grabbed.

#include "dialogs.h"
#include "engine/files/numbers_csv.h"
#include "guard_page.h"
#include "main_window.h"
#include "numbers_page.h"
#include "operation_box.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// Real dialogs, but the file to open is the prepared one, and a box over a
// list of bad lines is grabbed and then answered "Продолжить без них".
class PictureDialogs : public Dialogs {
public:
    QString openPath;
    QString boxPicture;

    QString openFileName(QWidget*, const QString&, int, const QString&) override { return openPath; }
    bool question(QWidget*, const QString&) override { return true; }
    void message(QWidget*, const QString&) override {}
    bool chooseOverList(QWidget* parent, const QString& text, const QStringList& lines, const QString& goOn,
                        const QString& stop) override
    {
        QTimer::singleShot(300, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(boxPicture);
                QMetaObject::invokeMethod(box, "accept");
            }
        });
        return Dialogs::chooseOverList(parent, text, lines, goOn, stop);
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIMULATOR\n", argv[0]);
        return 2;
    }
    setUpApplication(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    QProcess sim;
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start(QString::fromLocal8Bit(argv[2]), {"--role", "device", "--demo"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    const QString pty = QString::fromLocal8Bit(sim.readLine().trimmed().mid(4));

    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(QStringLiteral("Сonfig.ini"));
    QFile ini(settingsPath);
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Config]\r\nPort=" + pty.toLocal8Bit() + "\r\n");
    ini.close();

    auto dialogs = std::make_unique<PictureDialogs>();
    PictureDialogs* pictureDialogs = dialogs.get();
    pictureDialogs->boxPicture = out.filePath(QStringLiteral("list-problems.png"));
    FormServices services;
    services.dialogs = std::move(dialogs);
    services.settingsPath = settingsPath;
    services.listPorts = [pty] { return QStringList{pty}; };
    MainWindows windows(std::move(services));
    TForm1& form = windows.form;
    form.show();

    int status = 0;
    auto lines = [&](const QString& text) {
        return form.findChild<QPlainTextEdit*>(QStringLiteral("Log"))->toPlainText().count(text);
    };
    if (!waitFor([&] { return form.engine().linkState().keyReady; }, 10000)) {
        std::fprintf(stderr, "the simulated key was not found\n");
        status = 1;
    } else {
        settle(300);
        form.numbersPage().Read_numbersClick();
        waitFor([&] { return lines(QStringLiteral("Чтение номеров завершено")) > 0; }, 10000);
        settle(300);
        form.guardPage().N6Click();
        waitFor([&] { return lines(QStringLiteral("Конфигурация считана")) > 0; }, 10000);
        settle(300);
    }

    const char* names[] = {"page-user", "page-config", "page-guard", "page-firmware"};
    for (int page = 0; page < 3; ++page) {
        form.showPage(page);
        settle(100);
        form.grab().save(out.filePath(QString::fromLatin1(names[page]) + QStringLiteral(".png")));
    }
    // A list file with a few bad lines, opened, sorted by apartment and searched.
    QFile list(dir.filePath(QStringLiteral("подъезд 2.csv")));
    if (list.open(QIODevice::WriteOnly)) {
        QList<KeyNumber> numbers;
        for (int i = 0; i < 14; ++i)
            numbers << KeyNumber{QStringLiteral("8916%1").arg(1234500 + i * 731, 7, 10, QLatin1Char('0')), 40 - i * 3 % 17};
        list.write(numbers_csv::write(numbers) + "8916123;12\r\n+7 (903) 111-22-33;1a\r\n");
        list.close();
    }
    pictureDialogs->openPath = list.fileName();
    form.showPage(0);
    form.numbersPage().Open_listClick();
    form.findChild<QTableWidget*>(QStringLiteral("Numbers"))->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    settle(100);
    form.grab().save(out.filePath(QStringLiteral("page-list-file.png")));
    auto* search = form.findChild<QLineEdit*>(QStringLiteral("Find_number"));
    search->setText(QStringLiteral("25"));
    settle(100);
    form.grab().save(out.filePath(QStringLiteral("page-list-search.png")));
    search->clear();

    // The list written into the key, followed in its box; stopped after a few numbers.
    if (form.engine().linkState().keyReady) {
        form.numbersPage().Write_listClick();
        waitFor([&] { return form.operationBox()->Step->text().startsWith(QStringLiteral("4 из")); }, 20000);
        settle(100);
        form.operationBox()->grab().save(out.filePath(QStringLiteral("write-list-progress.png")));
        form.operationBox()->Cancel->click();
        waitFor([&] { return !form.Operation_running(); }, 20000);
        settle(100);
    }

    windows.about.show();
    settle(100);
    windows.about.grab().save(out.filePath(QStringLiteral("about.png")));
    windows.about.hide();
    windows.pulse.show();
    settle(100);
    windows.pulse.grab().save(out.filePath(QStringLiteral("pulse-dialog.png")));
    windows.pulse.hide();
    // Last, as it stops the polling and waits for a bootloader.
    form.showPage(3);
    settle(100);
    form.grab().save(out.filePath(QString::fromLatin1(names[3]) + QStringLiteral(".png")));

    form.engine().Close_port();
    sim.terminate();
    sim.waitForFinished(3000);
    return status;
}
