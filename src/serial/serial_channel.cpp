// The serial channel of the main window: port enumeration, opening by name,
// the two send operations and the baud rate.

#include "app/main_window.h"
#include "serial/port_names.h"
#include "serial/text_codec.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cstring>

namespace {
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
} // namespace

void TForm1::Find_Ports()
{
    const QStringList names = listPorts_ ? listPorts_() : enumeratePorts();
    Port_Box->addItems(names);
}

void TForm1::Timer_portsTimer()
{
    // An open list keeps its items while the user picks from it; it catches
    // up at the next refresh after it closes.
    if (Port_Box->view()->isVisible())
        return;
    QStringList offered = itemsOf(Port_Box);
    if (Comm_port->Connected())
        offered << Comm_port->DeviceName();  // held by us: it would not open again
    const QStringList found = listPorts_ ? listPorts_() : enumeratePorts(offered);

    // The refresh is the program's doing: the box's signals are held back, and
    // the text the user sees or is typing stays exactly as it is.
    const QSignalBlocker quiet(Port_Box);
    QLineEdit* edit = Port_Box->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = int(edit->selectedText().size());

    // A port that has gone leaves the list, unless it is the chosen one.
    for (int i = Port_Box->count() - 1; i >= 0; --i) {
        const QString name = Port_Box->itemText(i);
        if (!found.contains(name) && name != text && name != Port_name)
            Port_Box->removeItem(i);
    }
    // A new port goes where the enumeration puts it: before the first listed
    // port that the enumeration names after it.
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (Port_Box->findText(found[i]) >= 0)
            continue;
        int at = Port_Box->count();
        for (qsizetype j = i + 1; j < found.size() && at == Port_Box->count(); ++j) {
            const int next = Port_Box->findText(found[j]);
            if (next >= 0)
                at = next;
        }
        Port_Box->insertItem(at, found[i]);
    }

    // Removing the current item or filling an empty list puts an item's name
    // into the edit part; the user's text comes back.
    if (edit->text() != text)
        edit->setText(text);
    if (selectionStart >= 0)
        edit->setSelection(selectionStart, selectionLength);
    else
        edit->setCursorPosition(cursor);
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
