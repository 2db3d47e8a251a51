#pragma once
// What may be flashed: an image that fits the bootloader's flash area, and
// no text. A file that is text is no firmware image. The tool's
// own backup (JSON), a list of numbers (CSV) or a settings file (INI) is small
// enough to pass for an image; written into the key as its program it would
// leave the key without one. A real image is machine code and holds plenty of
// bytes that no text has.

#include <QByteArray>

#include <cstdint>

namespace firmware {

constexpr std::uint32_t MaxImageSize = 15360;  // the bootloader's flash area: 120 blocks

// Whether bytes read as text: nothing but printable characters (ASCII, and
// any byte from 0x80 up, as UTF-8 or Windows-1251 letters are), tabs and line
// ends; a UTF-8 byte-order mark may open it. An empty file is not text.
bool looksLikeText(const QByteArray& bytes);

} // namespace firmware
