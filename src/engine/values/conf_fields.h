#pragma once
// The configuration block as values: what the settings controls show, one
// field each, and the two conversions between these values and the 60 bytes.
// A front-end fills the fields from its controls (converting its texts
// first) and shows the fields it gets back.

#include <QString>

#include <array>
#include <cstdint>

namespace conf {

struct Fields {
    std::uint16_t password = 0;
    std::uint8_t options = 0;        // the bits of conf::Options
    std::uint8_t relayMode = 0;      // 0..3; other values pass through unchanged
    std::uint8_t disarmDelay = 0;    // seconds
    std::uint8_t armDelay = 0;       // seconds
    std::uint8_t rearmTime = 0;      // minutes
    std::uint16_t deviceNumber = 0;
    std::array<QString, 5> keys;     // hexadecimal codes, most significant digit first; "" no key
    std::uint8_t inputMode = 0;      // 0..3
    QString guardNumber;             // as shown: "8" and up to eleven digits
};

// Writes the fields into the block. The pulse train (pulse, pause,
// repetitions) is left as it is, and so are the guard number's bytes after
// its terminating zero.
void encode(const Fields& fields, std::uint8_t* block);

// Reads the fields from the block.
Fields decode(const std::uint8_t* block);

// A key code as its six bytes, least significant first: hexadecimal digits
// (either case); a shorter code is a smaller number, extra digits are cut.
void putKey(std::uint8_t* key, const QString& text);
// The code of six key bytes, twelve uppercase digits; "" when the first byte is zero.
QString keyText(const std::uint8_t* key);

}  // namespace conf
