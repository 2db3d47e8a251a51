#pragma once
// Conversions that handlers use on the texts of edit boxes. A failed
// conversion throws, ends the handler and reaches the standard error display.

#include <QString>

#include <cstdint>
#include <stdexcept>

class HandlerError : public std::runtime_error {
public:
    explicit HandlerError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A whole decimal number (optional sign, surrounding blanks allowed) that fits
// 32 bits; anything else throws "'<text>' is not a valid integer value".
std::int32_t StrToInt(const QString& text);
