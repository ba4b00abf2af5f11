// Value conversions that judge typed answers and build screen lines.
// Text is a string of code page 437 bytes throughout the programs.
// The lowest layer: nothing here reads, writes or ends the program. A conversion that cannot
// give a value says so in its result, and the caller reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// Result of scanning one number out of a text (the numeric parse).
// `value` is the nearest double (0 when `overflow` is set; a zero is always +0);
// `end` indexes the first byte that is not part of the number; `overflow` is set when a
// decimal number lies beyond the double range or a based one beyond 32 bits.
struct NumberScan {
    double value = 0;
    std::size_t end = 0;
    bool overflow = false;
};

// Scans the number that starts at `pos`: leading spaces, tabs and line feeds are skipped,
// then only the next 128 bytes take part. "&H" reads hexadecimal digits, "&O" or "&" octal
// ones (a 16-bit pattern when it fits, else 32 bits, beyond that an overflow; no blanks
// inside). Otherwise a
// decimal number [sign] digits [.digits] [E|D [sign] digits], with blanks (carriage
// returns too) skipped anywhere in it and blanks after it consumed; at most 19 significant
// digits count. The sign, the point and the exponent may stand without digits: "-", "."
// and "E" are numbers of value 0 that end after themselves. Never fails; a text that does
// not start a number gives value 0 and `end` at the first byte that could not start one.
NumberScan scanNumber(std::string_view text, std::size_t pos = 0);

// Blanks before a number and between answer items: spaces, tabs and line feeds.
bool isBlank(char c);

// The numeric value of a text; none for a decimal number beyond the double range or a based
// number beyond 32 bits (the caller's "Overflow").
std::optional<double> numericValue(std::string_view text);

// " 500", "-7", " 0".
std::string integerToText(std::int16_t value);
// " 500", " .5", " 1E+07", "-1.5".
std::string singleToText(float value);

std::string trimRight(std::string_view text);  // removes trailing spaces (byte 32) only
std::string trimLeft(std::string_view text);   // removes leading spaces (byte 32) only
std::string toUpper(std::string_view text);    // a..z only

// Nearest whole number, halves to the even neighbour (no range check).
double roundHalfEven(double value);
// A whole number (NaN not) within -32768..32767.
bool fitsInteger16(double whole);
// Rounded to 32 bits; none outside the 32-bit range (the caller's "Overflow").
std::optional<std::int32_t> roundToRecordNumber(double value);

}  // namespace zelk
