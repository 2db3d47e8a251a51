// Takes a picture of every page of the main window and of its dialogs, for
// the README: gsm-key-screenshots OUTPUT_FOLDER
// The window runs on an in-memory line, so no port or device is needed.

#include "app/about_box.h"
#include "app/main_window.h"
#include "config/pulse_dialog.h"
#include "serial/memory_backend.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    FormServices services;
    services.serial = std::make_unique<MemoryBackend>();
    const QString settingsPath = out.filePath(QStringLiteral("screenshot-settings.ini"));
    services.settingsPath = settingsPath;
    services.listPorts = [] { return QStringList{QStringLiteral("ttyUSB0")}; };
    TForm1 form(std::move(services));
    TForm2 about(&form);
    TForm3 pulse(form.Conf_block, &form);
    form.Timer->stop();
    form.Timer_sys->stop();
    form.show();

    const char* names[] = {"page-user", "page-config", "page-guard", "page-firmware"};
    for (int page = 0; page < 4; ++page) {
        form.TreeView->setCurrentItem(form.TreeView->topLevelItem(page));
        form.TreeViewClick();
        QApplication::processEvents();
        form.grab().save(out.filePath(QString::fromLatin1(names[page]) + QStringLiteral(".png")));
    }
    about.show();
    QApplication::processEvents();
    about.grab().save(out.filePath(QStringLiteral("about.png")));
    pulse.show();
    QApplication::processEvents();
    pulse.grab().save(out.filePath(QStringLiteral("pulse-dialog.png")));
    QFile::remove(settingsPath);
    return 0;
}
