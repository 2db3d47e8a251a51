#include "startup.h"

#include "about_box.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

void setUpApplication(QApplication& app)
{
    // The name titles the message boxes. No display name is set: Qt would
    // append it to the title of every window and dialog. The desktop finds
    // the program's entry and icon through the desktop file's name instead.
    QApplication::setApplicationName(QString::fromUtf16(kProductTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("gsm-key-configurator"));

    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);

    // Qt's own dialogs, context menus and message-box buttons speak Russian
    // like the rest of the window. Without the translations installed they
    // stay in English and everything else works as before.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

MainWindows::MainWindows(FormServices services)
    : form(std::move(services)), about(&form), pulse(&form)
{
    form.setSecondaryWindows(&about, &pulse);
}
