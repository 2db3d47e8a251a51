// PLACEHOLDER: the settings file is read at start-up and written on close.
#include "app/main_window.h"
#include "settings/settings_file.h"

#include <QCoreApplication>

QString defaultSettingsPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Сonfig.ini");
}

void TForm1::Load_settings() {}
void TForm1::Save_settings() {}

bool TForm1::FormClose()
{
    if (Link_up)
        Send_goodbye();
    Save_settings();
    Comm_port->Close();
    return true;
}
