// The commands the configurator sends to the key: read and write the
// configuration, change the key's APN and password, add and delete a
// subscriber number, erase all numbers and read the number list.
//
// Each command goes out in one of two forms. On the cable (directMode())
// the key gets plain texts ending in CR, each carrying the password. Through
// the modem the same request is handed to the modem's data-send command: a
// counted send ("AT+CIPSEND=n\r", a pause, then n bytes and a CR outside the
// count), an open send ("AT+CIPSEND\r", a pause, then the text ended by
// Ctrl-Z and CR), or, for the APN change, an SMS to the key's own number.
// Nothing waits for the modem's prompt: a fixed 50 ms pause stands in for it.
// Commands never wait for replies; the analysis pass reports them later.

#include "engine/values/convert.h"
#include "engine/timeouts.h"
#include "engine/engine_core.h"
#include "engine/values/phone_number.h"
#include "engine/protocol/tx_format.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"

#include <cstdio>
#include <cstring>

namespace {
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
    const QString* directNumber = nullptr;
    const QString* modemNumber = nullptr;
};

QByteArray wire(const QString& text) { return toWire(text); }

bool notReady(EngineCore& f)
{
    if (f.Link_state().keyReady)
        return false;
    // A job that sent the command ends with it as its result.
    if (!f.Events->claimed({JobFact::LinkLost}))
        f.report().logLine(texts::kConnectFirst);
    return true;
}

// Sends one text command in the form that the watcher's directMode() selects. Returns true
// when it went out; a text that does not fit Tx_text is logged and not sent.
bool sendTextCommand(EngineCore& f, const TextCommand& c)
{
    if (notReady(f))
        return false;
    const bool direct = f.Watcher->directMode();
    if (const QString* number = direct ? c.directNumber : c.modemNumber;
        number && !phone::isElevenDigits(*number)) {
        f.report().logLine(phone::problemText(phone::Problem::WrongLength));
        return false;
    }
    if (!formatTx(f.Tx_text, direct ? c.directFormat : c.modemFormat, direct ? c.directArgs : c.modemArgs)) {
        f.report().logLine(texts::kCommandTooLong.arg(sizeof(f.Tx_text) - 1));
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
            f.Pause(kPromptPauseMs);
            break;
        }
        case ModemWay::Open:
            f.SendStr("AT+CIPSEND\r");
            f.Pause(kPromptPauseMs);
            break;
        case ModemWay::Sms:
            break;
        }
    }
    f.SendStr(f.Tx_text);
    f.report().logLine(c.progress);
    return true;
}
} // namespace

bool EngineCore::Read_config(const QString& password)
{
    if (notReady(*this))
        return false;
    logLine(texts::kReadingConfig);
    // A password that is not a number ends the handler here: nothing is
    // sent and a read already outstanding stays outstanding.
    Conf_password = std::uint16_t(StrToInt(password));
    Conf_pending = 1;
    Arm_deadline(Deadline::Config_read, Watcher->directMode() ? kConfigReplyCableMs : kConfigReplyModemMs,
                 [this] {
                     End_config_read(texts::kConfigNotReadKeySilent);
                     emit Events->configUnanswered();
                 });
    if (!Watcher->directMode()) {
        SendStr("AT+CIPSEND=7\r");
        Pause(kPromptPauseMs);
    }
    const std::uint8_t passwordBytes[2] = {std::uint8_t(Conf_password & 0xFF), std::uint8_t(Conf_password >> 8)};
    Send("CONFR", 5);
    Send(passwordBytes, 2);
    return true;
}

bool EngineCore::Write_config(const QByteArray& block)
{
    if (notReady(*this))
        return false;
    if (block.size() != qsizetype(sizeof(Conf_block))) {
        logLine(texts::kConfigMustBe60Bytes);
        return false;
    }
    logLine(texts::kWritingConfig);
    std::memcpy(Conf_block, block.constData(), sizeof(Conf_block));
    Send_conf();
    return true;
}

void EngineCore::Send_conf()
{
    if (!Watcher->directMode()) {
        SendStr("AT+CIPSEND=65\r");
        Pause(kPromptPauseMs);
    }
    Send("CONFW", 5);
    Send(Conf_block, std::int32_t(sizeof(Conf_block)));
}

bool EngineCore::Send_APN(const QString& password, const QString& deviceNumber)
{
    // Through the modem the key gets its new APN as an SMS, not over the
    // TCP connection; the password travels in both forms.
    const QByteArray apn = toWire(Device_apn);
    return sendTextCommand(*this, {"APN %s \"%s\"#\r", {wire(password), apn},
                            ModemWay::Sms, "AT+CMGS=\"%s\"\rAPN %s \"%s\"#\x1A\r", {wire(deviceNumber), wire(password), apn},
                            texts::kChangingApn, nullptr, &deviceNumber});
}

bool EngineCore::Change_password(const QString& password, const QString& newPassword)
{
    return sendTextCommand(*this, {"CHPASS %s %s\r", {wire(password), wire(newPassword)},
                            ModemWay::Open, "CHPASS %s %s\x1A\r", {wire(password), wire(newPassword)},
                            texts::kChangingPassword});
}

bool EngineCore::Add_number(const QString& password, const QString& number, const QString& apartment)
{
    // The number and the apartment follow each other with no separator.
    return sendTextCommand(*this, {"ADD %s %s%s\r", {wire(password), wire(number), wire(apartment)},
                            ModemWay::Open, "ADD%s%s\x1A\r", {wire(number), wire(apartment)},
                            texts::kAddingNumber, &number, &number});
}

bool EngineCore::Delete_number(const QString& password, const QString& number)
{
    return sendTextCommand(*this, {"DEL %s %s\r", {wire(password), wire(number)},
                            ModemWay::Open, "DEL%s\x1A\r", {wire(number)},
                            texts::kDeletingNumber, &number, &number});
}

bool EngineCore::Erase_numbers(const QString& password)
{
    // The list on screen stays as it is: only the key's reply says that the
    // numbers are gone.
    return sendTextCommand(*this, {"ERASE %s\r", {wire(password)},
                                   ModemWay::Counted, "ERASE\r", {},
                                   texts::kErasingNumbers});
}

bool EngineCore::Read_numbers(const QString& password)
{
    // A new read starts from a zero count of rejected frames.
    Bad_packets = 0;
    const bool sent = sendTextCommand(*this, {"READ %s\r", {wire(password)},
                                              ModemWay::Counted, "READ\r", {},
                                              texts::kReadingNumbers});
    // From here the key's frames are asked for, until the list ends.
    list_->Read_began(sent);
    return sent;
}
