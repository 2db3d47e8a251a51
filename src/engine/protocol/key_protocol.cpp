#include "engine/protocol/key_protocol.h"

#include "engine/protocol/tx_format.h"
#include "engine/serial/text_codec.h"
#include "engine/timeouts.h"
#include "engine/values/phone_number.h"
#include "engine/values/texts.h"

#include <algorithm>
#include <array>

namespace keyproto {

namespace {
// How the modem form hands a payload to the modem.
enum class ModemWay {
    Counted,  // "AT+CIPSEND=n\r", pause, payload; n leaves out the payload's final CR
    Open,     // "AT+CIPSEND\r", pause, payload ending in Ctrl-Z and CR
    Sms,      // the payload is the whole message-send command, one write, no pause
};

// A text command in both its forms.
struct TextCommand {
    const char* cableFormat;
    QList<QByteArray> cableArgs;
    ModemWay way;
    const char* modemFormat;
    QList<QByteArray> modemArgs;
    // The telephone number that each form carries, if any: it must be a
    // whole number, or the key would take a wrong one (a ten-digit number
    // followed by apartment "712" reads as eleven digits and apartment "12").
    const QString* cableNumber = nullptr;
    const QString* modemNumber = nullptr;
};

Command refuse(const QString& reason)
{
    Command c;
    c.refusal = reason;
    return c;
}

Command compose(Form form, const TextCommand& c)
{
    const bool cable = form == Form::Cable;
    if (const QString* number = cable ? c.cableNumber : c.modemNumber; number && !phone::isElevenDigits(*number))
        return refuse(phone::problemText(phone::Problem::WrongLength));
    char buffer[kCommandBufferSize];
    if (!formatTx(buffer, cable ? c.cableFormat : c.modemFormat, cable ? c.cableArgs : c.modemArgs))
        return refuse(texts::kCommandTooLong.arg(kCommandBufferSize - 1));
    Command out;
    out.text = QByteArray(buffer);
    if (!cable) {
        switch (c.way) {
        case ModemWay::Counted: {
            qsizetype n = out.text.size();
            if (out.text.endsWith('\r'))
                --n;
            out.steps = {Step::text("AT+CIPSEND=" + QByteArray::number(n) + '\r'), Step::pause(kPromptPauseMs)};
            break;
        }
        case ModemWay::Open:
            out.steps = {Step::text("AT+CIPSEND\r"), Step::pause(kPromptPauseMs)};
            break;
        case ModemWay::Sms:
            break;
        }
    }
    out.steps.append(Step::text(out.text));
    return out;
}

// A binary command: through the modem a counted send of its whole length.
Command composeBinary(Form form, const QList<QByteArray>& parts)
{
    Command out;
    if (form == Form::Modem) {
        qsizetype n = 0;
        for (const QByteArray& p : parts)
            n += p.size();
        out.steps = {Step::text("AT+CIPSEND=" + QByteArray::number(n) + '\r'), Step::pause(kPromptPauseMs)};
    }
    for (const QByteArray& p : parts)
        out.steps.append(Step::binary(p));
    return out;
}

QByteArray wire(const QString& text) { return toWire(text); }
}  // namespace

Command readConfig(Form form, std::uint16_t password)
{
    const char bytes[2] = {char(password & 0xFF), char(password >> 8)};
    return composeBinary(form, {QByteArray("CONFR"), QByteArray(bytes, 2)});
}

Command writeConfig(Form form, const QByteArray& block)
{
    if (block.size() != kConfigBlockSize)
        return refuse(texts::kConfigMustBe60Bytes);
    return composeBinary(form, {QByteArray("CONFW"), block});
}

Command changeApn(Form form, const QString& password, const QString& apn, const QString& keyNumber)
{
    // Through the modem the key gets its new APN as an SMS, not over the
    // TCP connection; the password travels in both forms.
    const QByteArray apnBytes = wire(apn);
    return compose(form, {"APN %s \"%s\"#\r", {wire(password), apnBytes},
                          ModemWay::Sms, "AT+CMGS=\"%s\"\rAPN %s \"%s\"#\x1A\r", {wire(keyNumber), wire(password), apnBytes},
                          nullptr, &keyNumber});
}

Command changePassword(Form form, const QString& password, const QString& newPassword)
{
    return compose(form, {"CHPASS %s %s\r", {wire(password), wire(newPassword)},
                          ModemWay::Open, "CHPASS %s %s\x1A\r", {wire(password), wire(newPassword)}});
}

Command addNumber(Form form, const QString& password, const QString& number, const QString& apartment)
{
    return compose(form, {"ADD %s %s%s\r", {wire(password), wire(number), wire(apartment)},
                          ModemWay::Open, "ADD%s%s\x1A\r", {wire(number), wire(apartment)},
                          &number, &number});
}

Command deleteNumber(Form form, const QString& password, const QString& number)
{
    return compose(form, {"DEL %s %s\r", {wire(password), wire(number)},
                          ModemWay::Open, "DEL%s\x1A\r", {wire(number)},
                          &number, &number});
}

Command eraseNumbers(Form form, const QString& password)
{
    return compose(form, {"ERASE %s\r", {wire(password)}, ModemWay::Counted, "ERASE\r", {}});
}

Command readNumbers(Form form, const QString& password)
{
    return compose(form, {"READ %s\r", {wire(password)}, ModemWay::Counted, "READ\r", {}});
}

namespace {
// A reply word and its second form, looked for only when the first is absent.
struct Word {
    KeyReply reply;
    const char* word;
    const char* otherWord;  // or nullptr
};

// clang-format off
constexpr std::array<Word, 16> kWords{{
    {KeyReply::ListDone,        "READOK",     nullptr},
    {KeyReply::Alarm,           "Trevoga",    nullptr},
    {KeyReply::Added,           "ADD",        "Dobavlen"},
    {KeyReply::Full,            "FULL",       "svobo"},
    {KeyReply::Deleted,         "DEL",        "Ydalen"},
    {KeyReply::NotFound,        "NOT NUMBER", "ne naiden"},
    {KeyReply::Erased,          "ERASE",      "Vse nom"},
    {KeyReply::WrongPassword,   "Not corr",   nullptr},
    {KeyReply::PasswordChanged, "CHPASS",     "New pass"},
    {KeyReply::ApnChanged,      "APN",        nullptr},
    {KeyReply::TimeSet,         "TON_SET",    "New Ton"},
    {KeyReply::Disconnected,    "DISCON",     nullptr},
    {KeyReply::NoGprs,          "GPRS ser",   "No GPRS"},
    {KeyReply::CannotConnect,   "Ne yda",     nullptr},
    {KeyReply::Busy,            "BUSY",       nullptr},
    {KeyReply::ConfigWritten,   "CONFW",      nullptr},
}};
// clang-format on
}  // namespace

std::optional<ReplyWord> readReplyWord(const Chunk& chunk, KeyReply reply)
{
    const auto it = std::find_if(kWords.begin(), kWords.end(), [reply](const Word& w) { return w.reply == reply; });
    if (it == kWords.end())
        return std::nullopt;
    if (!chunk.contains(it->word) && !(it->otherWord && chunk.contains(it->otherWord)))
        return std::nullopt;
    return ReplyWord{reply, smsSender(chunk)};
}

QString smsSender(const Chunk& chunk)
{
    const int at = chunk.find("+CMT: \"");
    if (at < 0)
        return {};
    QByteArray number;
    for (int i = at + 7; i < chunk.received && chunk.bytes[i] != '"' && number.size() < 20; ++i)
        number += char(chunk.bytes[i]);
    return phone::normalise(QString::fromLatin1(number)).digits;
}

ConfigReply readConfigReply(const Chunk& chunk)
{
    const int at = chunk.find("CONFR");
    if (at < 0)
        return {chunk.contains("Not corr") ? ConfigReply::Kind::Refused : ConfigReply::Kind::None, {}};
    // The 60 bytes after the word, zero bytes included. A reply cut short (by
    // a pause on the line, by the modem's TCP segments, or by the end of the
    // chunk buffer) is no block at all: half a block from the key and half
    // from before would be written back to the key as its settings.
    const int from = at + 5;
    if (chunk.received - from < kConfigBlockSize)
        return {ConfigReply::Kind::CutShort, {}};
    return {ConfigReply::Kind::Block, QByteArray(reinterpret_cast<const char*>(chunk.bytes + from), kConfigBlockSize)};
}

}  // namespace keyproto
