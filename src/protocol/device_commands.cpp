// The commands the configurator sends to the key: read and write the
// configuration, change the key's APN and password, add and delete a
// subscriber number, erase all numbers and read the number list.
//
// Each command goes out in one of two forms. On the cable (Direct_mode set)
// the key gets plain texts ending in CR, each carrying the password. Through
// the modem the same request is handed to the modem's data-send command: a
// counted send ("AT+CIPSEND=n\r", a pause, then n bytes and a CR outside the
// count), an open send ("AT+CIPSEND\r", a pause, then the text ended by
// Ctrl-Z and CR), or, for the APN change, an SMS to the key's own number.
// Nothing waits for the modem's prompt: a fixed 50 ms pause stands in for it.
// Commands never wait for replies; the analysis pass reports them later.

#include "app/convert.h"
#include "app/main_window.h"
#include "protocol/phone_number.h"
#include "protocol/tx_format.h"
#include "serial/text_codec.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <cstdio>
#include <cstring>

namespace {
constexpr int kPromptPauseMs = 50;
// How long the key has to answer a configuration read: on the cable it
// answers at once; through the modem the request and the block each cross
// the mobile network.
constexpr int kConfigReplyDirectMs = 5000;
constexpr int kConfigReplyModemMs = 15000;

// How the modem form hands a payload to the modem.
enum class ModemWay {
    Counted,  // "AT+CIPSEND=n\r", pause, payload; n leaves out the payload's final CR
    Open,     // "AT+CIPSEND\r", pause, payload ending in Ctrl-Z and CR
    Sms,      // the payload is the whole message-send command, one write, no pause
};

struct TextCommand {
    const char* directFormat;
    QList<QByteArray> directArgs;
    ModemWay way;
    const char* modemFormat;
    QList<QByteArray> modemArgs;
    QString progress;  // logged once the command has gone out
    // The telephone number that each form carries, if any: it must be a
    // whole number, or the key would take a wrong one (a ten-digit number
    // followed by apartment "712" reads as eleven digits and apartment "12").
    const QLineEdit* directNumber = nullptr;
    const QLineEdit* modemNumber = nullptr;
};

QByteArray wire(const QLineEdit* box) { return toWire(box->text()); }

bool notReady(TForm1& f)
{
    if (f.Device_ready)
        return false;
    f.AddLog(QStringLiteral("Установите соединение"));
    return true;
}

// Sends one text command in the form that Direct_mode selects. Returns true
// when it went out; a text that does not fit Tx_text is logged and not sent.
bool sendTextCommand(TForm1& f, const TextCommand& c)
{
    if (notReady(f))
        return false;
    const bool direct = f.Direct_mode != 0;
    if (const QLineEdit* number = direct ? c.directNumber : c.modemNumber;
        number && !phone::isElevenDigits(number->text())) {
        f.AddLog(phone::problemText(phone::Problem::WrongLength));
        return false;
    }
    if (!formatTx(f.Tx_text, direct ? c.directFormat : c.modemFormat, direct ? c.directArgs : c.modemArgs)) {
        f.AddLog(QStringLiteral("Команда не отправлена: длиннее %1 символов").arg(sizeof(f.Tx_text) - 1));
        return false;
    }
    if (!direct) {
        switch (c.way) {
        case ModemWay::Counted: {
            std::size_t n = std::strlen(f.Tx_text);
            if (n > 0 && f.Tx_text[n - 1] == '\r')
                --n;
            char announce[32];
            std::snprintf(announce, sizeof(announce), "AT+CIPSEND=%zu\r", n);
            f.SendStr(announce);
            f.Sleep(kPromptPauseMs);
            break;
        }
        case ModemWay::Open:
            f.SendStr("AT+CIPSEND\r");
            f.Sleep(kPromptPauseMs);
            break;
        case ModemWay::Sms:
            break;
        }
    }
    f.SendStr(f.Tx_text);
    f.AddLog(c.progress);
    return true;
}
} // namespace

void TForm1::N6Click()
{
    if (notReady(*this))
        return;
    AddLog(QStringLiteral("Идет чтение конфигурации. Ждите..."));
    // A password that is not a number ends the handler here: nothing is
    // sent and a read already outstanding stays outstanding.
    Conf_password = std::uint16_t(StrToInt(Password->text()));
    Conf_pending = 1;
    Arm_deadline(Deadline::Config_read, Direct_mode ? kConfigReplyDirectMs : kConfigReplyModemMs,
                 [this] { End_config_read(QStringLiteral("Конфигурация не считана: ключ не ответил")); });
    if (!Direct_mode) {
        SendStr("AT+CIPSEND=7\r");
        Sleep(kPromptPauseMs);
    }
    const std::uint8_t password[2] = {std::uint8_t(Conf_password & 0xFF), std::uint8_t(Conf_password >> 8)};
    Send("CONFR", 5);
    Send(password, 2);
}

void TForm1::N7Click()
{
    if (notReady(*this))
        return;
    AddLog(QStringLiteral("Идет запись конфигурации. Ждите..."));
    Write_conf();  // a form value that cannot be converted ends the handler: nothing is sent
    Send_conf();
}

void TForm1::Send_conf()
{
    if (!Direct_mode) {
        SendStr("AT+CIPSEND=65\r");
        Sleep(kPromptPauseMs);
    }
    Send("CONFW", 5);
    Send(Conf_block, std::int32_t(sizeof(Conf_block)));
}

void TForm1::Send_APNClick()
{
    // Through the modem the key gets its new APN as an SMS, not over the
    // TCP connection; the password travels in both forms.
    const QByteArray apn = toWire(Device_apn);
    sendTextCommand(*this, {"APN %s \"%s\"#\r", {wire(Password), apn},
                            ModemWay::Sms, "AT+CMGS=\"%s\"\rAPN %s \"%s\"#\x1A\r", {wire(Number_device), wire(Password), apn},
                            QStringLiteral("Идет смена APN. Ждите..."), nullptr, Number_device});
}

void TForm1::ChPassClick()
{
    sendTextCommand(*this, {"CHPASS %s %s\r", {wire(Password), wire(New_pass)},
                            ModemWay::Open, "CHPASS %s %s\x1A\r", {wire(Password), wire(New_pass)},
                            QStringLiteral("Идет смена пароля. Ждите...")});
}

void TForm1::AddClick()
{
    // The number and the apartment follow each other with no separator.
    sendTextCommand(*this, {"ADD %s %s%s\r", {wire(Password), wire(Number_ab), wire(Kv)},
                            ModemWay::Open, "ADD%s%s\x1A\r", {wire(Number_ab), wire(Kv)},
                            QStringLiteral("Идет добавление номера. Ждите..."), Number_ab, Number_ab});
}

void TForm1::DelClick()
{
    sendTextCommand(*this, {"DEL %s %s\r", {wire(Password), wire(Number_ab)},
                            ModemWay::Open, "DEL%s\x1A\r", {wire(Number_ab)},
                            QStringLiteral("Идет удаление номера. Ждите..."), Number_ab, Number_ab});
}

void TForm1::Erase_numbersClick()
{
    // The list empties at once; the key's reply only writes a log line.
    if (sendTextCommand(*this, {"ERASE %s\r", {wire(Password)},
                                ModemWay::Counted, "ERASE\r", {},
                                QStringLiteral("Идет стирание номеров. Ждите...")}))
        Numbers->setRowCount(0);
}

void TForm1::Read_numbersClick()
{
    // A new read starts from an empty list and a zero count of rejected
    // frames, connected or not.
    Numbers->setRowCount(0);
    Bad_packets = 0;
    Label7->setText(QStringLiteral("0"));
    sendTextCommand(*this, {"READ %s\r", {wire(Password)},
                            ModemWay::Counted, "READ\r", {},
                            QStringLiteral("Идет чтение номеров. Ждите...")});
}
