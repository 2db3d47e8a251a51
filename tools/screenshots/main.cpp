// Takes a picture of every page of the main window and of its dialogs, for
// the README:  gsm-key-screenshots OUTPUT_FOLDER SIMULATOR
// The window runs on the simulated key with its demo numbers and settings:
// it finds the key, reads the number list and the configuration, then each
// page is shown and grabbed.

#include "about_box.h"
#include "main_window.h"
#include "pulse_dialog.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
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

    FormServices services;
    services.settingsPath = settingsPath;
    services.listPorts = [pty] { return QStringList{pty}; };
    TForm1 form(std::move(services));
    TForm2 about(&form);
    TForm3 pulse(form.engine().Conf_block, &form);
    form.Form2 = &about;
    form.Form3 = &pulse;
    form.show();

    int status = 0;
    auto lines = [&](const QString& text) { return form.Log->toPlainText().count(text); };
    if (!waitFor([&] { return form.engine().Device_ready != 0; }, 10000)) {
        std::fprintf(stderr, "the simulated key was not found\n");
        status = 1;
    } else {
        settle(300);
        form.Read_numbersClick();
        waitFor([&] { return lines(QStringLiteral("Чтение номеров завершено")) > 0; }, 10000);
        settle(300);
        form.N6Click();
        waitFor([&] { return lines(QStringLiteral("Конфигурация считана")) > 0; }, 10000);
        settle(300);
    }

    const char* names[] = {"page-user", "page-config", "page-guard", "page-firmware"};
    for (int page = 0; page < 3; ++page) {
        form.TreeView->setCurrentItem(form.TreeView->topLevelItem(page));
        form.TreeViewClick();
        settle(100);
        form.grab().save(out.filePath(QString::fromLatin1(names[page]) + QStringLiteral(".png")));
    }
    about.show();
    settle(100);
    about.grab().save(out.filePath(QStringLiteral("about.png")));
    about.hide();
    pulse.show();
    settle(100);
    pulse.grab().save(out.filePath(QStringLiteral("pulse-dialog.png")));
    pulse.hide();
    // Last, as it stops the polling and waits for a bootloader.
    form.TreeView->setCurrentItem(form.TreeView->topLevelItem(3));
    form.TreeViewClick();
    settle(100);
    form.grab().save(out.filePath(QString::fromLatin1(names[3]) + QStringLiteral(".png")));

    form.engine().Timer_sys->stop();
    sim.terminate();
    sim.waitForFinished(3000);
    return status;
}
