/*
 * Turns a configuration block into named, readable settings, and reads configuration files that
 * must hold exactly that block. settings() checks the block's size, then reads each field at its
 * offset in conf: options become yes or no, list values go through named(), and the guard number
 * and keys through their own helpers. lines() joins each pair into one line of text. readFcd()
 * returns either the block or a one-line error.
 */
#include "engine/files/conf_text.h"

#include "engine/values/conf_block.h"
#include "engine/files/file_io.h"
#include "engine/values/plural.h"
#include "engine/serial/text_codec.h"
#include "engine/values/texts.h"

#include <array>

namespace conf_text {
namespace {

// Items of the relay mode list.
const std::array<QString, 4> kRelayModes{
    texts::kRelayOff, texts::kRelayOn, texts::kRelayInvert, texts::kRelayPulse};

// Captions of the arming input's radio buttons.
const std::array<QString, 4> kInputModes{
    texts::kInputTogglePulse,
    texts::kInputLevel,
    texts::kInputPulseOrTouchMemory,
    texts::kInputToggleTouchMemory,
};

QString yesNo(bool on) { return on ? texts::kYes : texts::kNo; }

QString named(const std::array<QString, 4>& names, std::uint8_t value)
{
    // A value past the list, such as 7 for these four items, gives the unknown-value text with 7
    // in it instead of reading outside the array.
    return value < names.size() ? names[value] : texts::kUnknownValue.arg(value);
}

// "8" and the digits up to the zero byte, as the guard number box shows it.
// Bytes that are no printable text are shown as \xNN, so one field stays one line.
QString guardNumber(const std::uint8_t* b)
{
    QString text;
    for (std::size_t i = 0; i < conf::Guard_number_size; ++i) {
        const std::uint8_t c = b[conf::Guard_number + i];
        // A zero byte ends the number; a field with no zero byte stops at Guard_number_size.
        if (c == 0)
            break;
        if (c < 0x20 || c == 0x7F)
            text += QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        else
            text += fromWire(reinterpret_cast<const char*>(&c), 1);
    }
    // An empty field shows as the "no" text rather than a lone "8".
    return text.isEmpty() ? texts::kNo : u'8' + text;
}

// Twelve hexadecimal digits, byte 5 first; "нет" when byte 0 is zero, as
// the key grid shows it.
QString keyCode(const std::uint8_t* key)
{
    // A zero first byte marks an empty key cell, whatever the other bytes hold.
    if (key[0] == 0)
        return texts::kNo;
    QString text;
    // Bytes are taken from the last to the first, so bytes 01 02 03 04 05 06 give "060504030201".
    for (int i = int(conf::Key_size) - 1; i >= 0; --i)
        text += QStringLiteral("%1").arg(key[i], 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

}  // namespace

QList<Setting> settings(const QByteArray& block)
{
    // A block of any other size gives an empty list, so lines() gives no lines either and nothing
    // reads past the block's end.
    if (block.size() != qsizetype(conf::kSize))
        return {};
    const auto* b = reinterpret_cast<const std::uint8_t*>(block.constData());
    const std::uint8_t options = b[conf::Options];
    auto number = [](std::uint32_t v) { return QString::number(v); };
    auto withUnit = [](std::uint32_t v, const QString& unit) { return QStringLiteral("%1 %2").arg(v).arg(unit); };

    QList<Setting> out{
        {texts::kSettingPassword, number(conf::get(b, conf::Dev_password, 2))},
        {texts::kSettingCallsFromAny, yesNo(options & conf::All_numbers_bit)},
        {texts::kSettingSmsFirstOnly, yesNo(options & conf::Sms_first_bit)},
        {texts::kSettingRingReply, yesNo(options & conf::Ring_reply_bit)},
        {texts::kSettingGuardMode, yesNo(options & conf::Guard_bit)},
        {texts::kSettingInputInverted, yesNo(options & conf::Input_inverted_bit)},
        {texts::kSettingRelayMode, named(kRelayModes, b[conf::Relay_mode])},
        {texts::kSettingPulseLength, withUnit(conf::get(b, conf::Pulse_ms, 4), texts::kUnitMs)},
        {texts::kSettingPauseAfterPulse, withUnit(conf::get(b, conf::Pause_ms, 4), texts::kUnitMs)},
        {texts::kSettingPulseCount, number(b[conf::Repeats])},
        {texts::kSettingDisarmTime, withUnit(b[conf::Disarm_delay_s], texts::kUnitS)},
        {texts::kSettingArmTime, withUnit(b[conf::Arm_delay_s], texts::kUnitS)},
        {texts::kSettingRearmTime, withUnit(b[conf::Rearm_time_min], texts::kUnitMin)},
        {texts::kSettingInputMode, named(kInputModes, b[conf::Input_mode])},
        {texts::kSettingGuardNumber, guardNumber(b)},
    };
    // Key k, counted from 0, starts Key_size * k bytes after Keys and is labelled k + 1.
    for (int k = 0; k < conf::Key_count; ++k)
        out << Setting{texts::kSettingKey.arg(k + 1), keyCode(b + conf::Keys + conf::Key_size * std::size_t(k))};
    out << Setting{texts::kSettingDeviceNumber, number(conf::get(b, conf::Device_number, 2))};
    return out;
}

QStringList lines(const QByteArray& block)
{
    QStringList out;
    for (const Setting& s : settings(block))
        out << s.name + QStringLiteral(": ") + s.value;
    return out;
}

FcdRead readFcd(const QString& path)
{
    FcdRead out;
    // The cap is one byte above the block's size. A longer file is read only that far and then
    // fails the size check, while file.size keeps its real length for the message.
    const files::ReadResult file = files::read(path, qint64(conf::kSize) + 1);
    if (!file.ok()) {
        out.error = file.error;
        return out;
    }
    // An empty file gets its own message before the size check.
    if (file.size == 0) {
        out.error = files::message(path, texts::kFileEmpty);
        return out;
    }
    // Both the size on disk and the bytes actually read must match, so a file that changed length
    // while it was being read is refused too.
    if (file.size != qint64(conf::kSize) || file.bytes.size() != qsizetype(conf::kSize)) {
        out.error = files::message(
            path, texts::kConfigFileNot60Bytes
                      .arg(ru::count(file.size, texts::kByteOneOrMany, texts::kByteFew, texts::kByteOneOrMany)));
        return out;
    }
    out.block = file.bytes;
    return out;
}

}  // namespace conf_text
