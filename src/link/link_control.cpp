// Link polling and connection control: the polling timer opens the chosen
// port and probes it until the key on the cable or a GSM modem answers;
// Connect and Disconnect; the connection checks of the analysis pass; the
// goodbye commands on close.

#include "app/convert.h"
#include "app/main_window.h"
#include "protocol/phone_number.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {
const QString kLinkedDevice = QStringLiteral("Coeдинение установлено: \"Велтора\"");  // Latin "Coe"
const QString kLinkedModem = QStringLiteral("Coeдинение установлено: модем");        // Latin "Coe"
} // namespace

void TForm1::Timer_sysTimer()
{
    if (FW_mode) {
        // On the firmware page the bootloader must hear nothing but its own
        // protocol: no probe goes out. The tick only brings back a port that
        // was unplugged, and stops once it is open again.
        if (!Port_opened && Open_port(Port_name)) {
            portVanished_ = false;
            Port_opened = 1;
            Probe_pending = 1;
            SetStatus(1, Port_name);
            SetStatus(2, QStringLiteral("Ожидается соединение с загрузчиком..."));
        }
        if (Port_opened)
            Timer_sys->stop();
        return;
    }
    if (!Port_opened) {
        Link_up = 0;
        if (Open_port(Port_name)) {
            portVanished_ = false;
            Port_opened = 1;
            Probe_pending = 1;
            SetStatus(1, Port_name);
            SetStatus(2, QStringLiteral("Порт %1 открыт").arg(Port_name));
        } else if (portVanished_) {
            SetStatus(1, QStringLiteral("NC"));  // unplugged: keep looking for it
        } else {
            Timer_sys->stop();
            SetStatus(1, QStringLiteral("NC"));
            SetStatus(2, QStringLiteral("Порт %1 занят").arg(Port_name));
        }
        return;
    }
    if (Link_up) {
        Timer_sys->stop();
        Connect->setEnabled(true);
        Disconnect->setEnabled(true);
        return;
    }
    SendStr("AT\r");
    SendStr("CONFO");
    SetStatus(2, QStringLiteral("Поиск..."));
}

void TForm1::Port_BoxChange()
{
    Port_name = Port_Box->currentText();
    Port_opened = 0;
    portVanished_ = false;
    Timer_sys->start();
}

void TForm1::Comm_portGone(const QString&)
{
    // The adapter was pulled out (or the far end of a pseudo-terminal went
    // away). The connection is over; polling keeps trying the same name, so
    // the port is found again when it comes back, on the firmware page too
    // (where polling only reopens it). A transfer under way ends; its image
    // is kept for the next one.
    AddLog(QStringLiteral("Порт %1 отключен").arg(Port_name));
    Port_opened = 0;
    Link_up = 0;
    Device_ready = 0;
    SetStatus(1, QStringLiteral("NC"));
    SetStatus(2, QStringLiteral("Порт %1 отключен").arg(Port_name));
    if (Conf_pending)
        End_config_read(QStringLiteral("Конфигурация не считана: ключ не ответил"));
    portVanished_ = true;
    Disarm_deadline(Deadline::Modem_step);
    Disarm_deadline(Deadline::Modem_connect);
    Stop_programming(QStringLiteral("порт отключен"), Image::Keep);
    Timer_sys->start();
}

void TForm1::Check_identification(const Chunk& chunk)
{
    if (!chunk.contains("VELTORA"))
        return;
    Link_up = 1;
    Direct_mode = 1;
    Probe_pending = 0;
    Device_ready = 1;
    portVanished_ = false;
    SetStatus(2, kLinkedDevice);
    AddLog(QStringLiteral("Соединение установлено"));
}

void TForm1::Check_modem_answer(const Chunk& chunk)
{
    if (!Probe_pending || !chunk.contains("OK"))
        return;
    Probe_pending = 0;
    Link_up = 1;
    Direct_mode = 0;
    portVanished_ = false;
    SetStatus(2, kLinkedModem);
}

void TForm1::Check_connection_closed(const Chunk& chunk)
{
    if (!chunk.contains("CLOSED"))
        return;
    Modem_step = 99;
    Device_ready = 0;
    Disarm_deadline(Deadline::Modem_connect);
    AddLog(QStringLiteral("Соединение прервано"));
}

void TForm1::Check_remote_connected(const Chunk& chunk)
{
    if (!chunk.contains("CONNECT"))
        return;
    AddLog(QStringLiteral("Соединение установлено"));
    Device_ready = 1;
    Disarm_deadline(Deadline::Modem_connect);
}

void TForm1::ConnectClick()
{
    if (Device_ready) {
        AddLog(QStringLiteral("Соединение уже установлено"));
    } else if (Direct_mode) {
        SendStr("CONFO");
    } else if (Server_state != 0) {
        AddLog(QStringLiteral("Соединение в процессе установки"));
    } else if (Number_device->text() == QStringLiteral("00000000000")) {
        AddLog(QStringLiteral("Введите номер устройства"));
    } else if (!phone::isElevenDigits(Number_device->text())) {
        // The key is called by SMS at this number: a wrong one reaches nobody.
        AddLog(phone::problemText(phone::Problem::WrongLength));
    } else {
        SendStr("AT\r");
        Server_state = 1;
        Modem_step = 1;
        Await_modem();
        // A server port that is not a number ends here with the standard
        // error display; the bring-up goes on with the previous port.
        Server_port = StrToInt(Serv_port->text());
    }
}

void TForm1::DisconnectClick()
{
    if (!Device_ready && Modem_step == 0) {
        AddLog(QStringLiteral("Установите соединение"));
        return;
    }
    if (Direct_mode)
        SendStr("CONFC\r");
    else
        Modem_tear_down();
    Device_ready = 0;
}

void TForm1::Send_goodbye()
{
    if (!Link_up)
        return;
    if (Direct_mode) {
        SendStr("CONFC\r");
    } else {
        SendStr("AT+CIPCLOSE\r");
        SendStr("AT+CIPSHUT\r");
        SendStr("AT+CGATT=0\r");
    }
}
