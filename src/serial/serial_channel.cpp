// The serial channel of the main window: port enumeration, opening by name,
// the two send operations and the baud rate.

#include "app/main_window.h"
#include "serial/port_names.h"
#include "serial/text_codec.h"

#include <QComboBox>

#include <cstring>

void TForm1::Find_Ports()
{
    const QStringList names = listPorts_ ? listPorts_() : enumeratePorts();
    Port_Box->addItems(names);
}

bool TForm1::Open_port(const QString& name)
{
    // Opening an open port is an error of the component: close it first.
    if (Comm_port->Connected())
        Comm_port->Close();
    Comm_port->SetDeviceName(name);
    Comm_port->Open();
    if (Comm_port->Connected())
        return true;
    // The status bar says the port is busy; when the real reason is a missing
    // right to the device, the log says so once with the remedy.
    if (Comm_port->LastOpenFailure() == OpenFailure::NoPermission)
        AddLog(QStringLiteral("Нет прав на доступ к порту %1: добавьте пользователя в группу dialout "
                              "(sudo usermod -aG dialout $USER) и войдите в систему заново")
                   .arg(name));
    return false;
}

std::int32_t TForm1::Send(const void* data, std::int32_t length)
{
    if (!data || length <= 0)
        return 0;
    return Comm_port->Write(data, length);
}

std::int32_t TForm1::SendStr(const char* text)
{
    const std::size_t length = std::strlen(text);
    const std::int32_t result = Send(text, std::int32_t(length));
    if (Debug_mode) {
        // The echo is one log line: the line end that closes a command would
        // otherwise show as an empty line after it.
        std::size_t shown = length;
        while (shown > 0 && (text[shown - 1] == '\r' || text[shown - 1] == '\n'))
            --shown;
        AddLog(fromWire(text, qsizetype(shown)));
    }
    return result;
}

void TForm1::RateChange()
{
    const int index = Rate->currentIndex();
    Baud_index = std::uint8_t(index);
    Comm_port->SetBaudRate(index);
}
