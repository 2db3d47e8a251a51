#include "engine/values/conf_fields.h"

#include "engine/values/conf_block.h"
#include "engine/serial/text_codec.h"

#include <algorithm>

namespace conf {
namespace {
constexpr int kKeyDigits = 12;

// Value of one hexadecimal digit: letters from "A" on count from 10, the rest
// from "0"; only the low four bits are kept, so lowercase letters work too.
std::uint8_t hexValue(QChar c)
{
    const int code = c.unicode();
    return std::uint8_t((code >= 0x41 ? code - 0x37 : code - 0x30) & 0x0F);
}
}  // namespace

void putKey(std::uint8_t* key, const QString& code)
{
    if (code.isEmpty()) {
        std::fill(key, key + Key_size, 0);
        return;
    }
    const QString text = code.left(kKeyDigits).rightJustified(kKeyDigits, u'0');
    for (int j = 0; j < 6; ++j)
        key[5 - j] = std::uint8_t(hexValue(text[2 * j]) << 4 | hexValue(text[2 * j + 1]));
}

QString keyText(const std::uint8_t* key)
{
    if (key[0] == 0)
        return {};
    return QString::asprintf("%.2X%.2X%.2X%.2X%.2X%.2X", key[5], key[4], key[3], key[2], key[1], key[0]);
}

void encode(const Fields& f, std::uint8_t* b)
{
    put(b, Dev_password, 2, f.password);
    b[Options] = f.options;
    b[Relay_mode] = f.relayMode;
    b[Disarm_delay_s] = f.disarmDelay;
    b[Arm_delay_s] = f.armDelay;
    b[Rearm_time_min] = f.rearmTime;
    put(b, Device_number, 2, f.deviceNumber);
    for (int k = 0; k < Key_count; ++k)
        putKey(b + Keys + Key_size * std::size_t(k), f.keys[std::size_t(k)]);
    b[Input_mode] = f.inputMode;

    // The guard number without its first digit. It never runs past its 11
    // bytes into the keys; an 11-digit number fills the field without a zero
    // byte, as the device may send it.
    const QByteArray guard = toWire(f.guardNumber.mid(1));
    const auto n = std::min<std::size_t>(std::size_t(guard.size()), Guard_number_size);
    std::copy_n(guard.constData(), n, b + Guard_number);
    if (n < Guard_number_size)
        b[Guard_number + n] = 0;
}

Fields decode(const std::uint8_t* b)
{
    Fields f;
    f.password = std::uint16_t(get(b, Dev_password, 2));
    f.options = b[Options];
    f.relayMode = b[Relay_mode];
    f.disarmDelay = b[Disarm_delay_s];
    f.armDelay = b[Arm_delay_s];
    f.rearmTime = b[Rearm_time_min];
    f.deviceNumber = std::uint16_t(get(b, Device_number, 2));
    for (int k = 0; k < Key_count; ++k)
        f.keys[std::size_t(k)] = keyText(b + Keys + Key_size * std::size_t(k));
    f.inputMode = b[Input_mode];
    const char* guard = reinterpret_cast<const char*>(b + Guard_number);
    const std::size_t length = std::find(guard, guard + Guard_number_size, '\0') - guard;
    f.guardNumber = QStringLiteral("8") + fromWire(guard, qsizetype(length));
    return f;
}

}  // namespace conf
