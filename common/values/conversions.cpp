#include "common/values/conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace zelk {

// ============================================================================
// Numeric parse
// ============================================================================

namespace {

// Only this many characters, counted from the first non-blank one, take part in a parse.
constexpr std::size_t ParseWindow = 128;
// Digits beyond this many significant ones only move the decimal point.
constexpr int MaxSignificantDigits = 19;
// Exponent digits stop counting here; far beyond any double either way.
constexpr long ExponentLimit = 100000;

// Inside a decimal number carriage returns are skipped as well.
bool isNumberBlank(char c) {
    return isBlank(c) || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// The value of one digit of base 8 or 16, or -1 when `c` is not a digit of `base`.
int digitValue(char c, int base) {
    c = upper(c);
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    return d < base ? d : -1;
}

// "&H..." hexadecimal, "&O..." or "&..." octal; `pos` is at the "&". No blanks are
// skipped. The value is a 16-bit pattern when it fits in 16 bits, else a 32-bit pattern; a
// number beyond 32 bits is an overflow.
NumberScan scanBased(std::string_view text, std::size_t pos) {
    ++pos;  // the "&"
    int base = 8;
    if (pos < text.size() && upper(text[pos]) == 'H') {
        base = 16;
        ++pos;
    } else if (pos < text.size() && upper(text[pos]) == 'O') {
        ++pos;
    }
    std::uint32_t bits = 0;
    bool beyond32 = false;
    for (; pos < text.size(); ++pos) {
        const int d = digitValue(text[pos], base);
        if (d < 0) break;
        if (bits > (0xFFFFFFFFu - static_cast<std::uint32_t>(d)) / static_cast<std::uint32_t>(base))
            beyond32 = true;
        bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    NumberScan scan;
    scan.end = pos;
    if (beyond32) {
        scan.overflow = true;
    } else if (bits <= 0xFFFFu) {
        scan.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    } else {
        scan.value = static_cast<std::int32_t>(bits);
    }
    return scan;
}

// A decimal number from `pos`; blanks are skipped wherever they occur.
// Grammar: [sign] digits-and-at-most-one-point [("E" | "D") [sign] digits].
NumberScan scanDecimal(std::string_view text, std::size_t pos) {
    auto skipBlanks = [&] {
        while (pos < text.size() && isNumberBlank(text[pos])) ++pos;
    };

    NumberScan scan;
    skipBlanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
        skipBlanks();
    }

    // Significant digits (leading zeros dropped) and the power of ten that scales them.
    char digits[MaxSignificantDigits];
    int digitCount = 0;
    long scale = 0;
    bool seenPoint = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isNumberBlank(c)) continue;
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        if (digitCount == 0 && c == '0') {
            if (seenPoint) --scale;
        } else if (digitCount < MaxSignificantDigits) {
            digits[digitCount++] = c;
            if (seenPoint) --scale;
        } else if (!seenPoint) {
            ++scale;
        }
    }

    if (pos < text.size() && (upper(text[pos]) == 'E' || upper(text[pos]) == 'D')) {
        ++pos;
        skipBlanks();
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        long exponent = 0;
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (isNumberBlank(c)) continue;
            if (!isDigit(c)) break;
            if (exponent < ExponentLimit) exponent = exponent * 10 + (c - '0');
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    scan.end = pos;
    if (digitCount == 0) return scan;  // zero, whatever the sign and exponent

    // "<digits>e<scale>" for the library's correctly rounded conversion.
    char normalised[MaxSignificantDigits + 24];
    char* out = normalised;
    for (int i = 0; i < digitCount; ++i) *out++ = digits[i];
    *out++ = 'e';
    out = std::to_chars(out, normalised + sizeof normalised, scale).ptr;
    double magnitude = 0;
    const auto result = std::from_chars(normalised, out, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of doubles, or so small that the nearest double is zero.
        if (scale + digitCount - 1 > 0) scan.overflow = true;
        return scan;
    }
    scan.value = negative ? -magnitude : magnitude;
    return scan;
}

}  // namespace

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

NumberScan scanNumber(std::string_view text, std::size_t pos) {
    if (pos > text.size()) pos = text.size();
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    // The window keeps its indexes: `end` counts in `text`.
    const std::string_view window = text.substr(0, pos + std::min(ParseWindow, text.size() - pos));
    if (pos < window.size() && window[pos] == '&') return scanBased(window, pos);
    return scanDecimal(window, pos);
}

std::optional<double> numericValue(std::string_view text) {
    const NumberScan scan = scanNumber(text);
    if (scan.overflow) return std::nullopt;
    return scan.value;
}

// ============================================================================
// Number to text
// ============================================================================

std::string integerToText(std::int16_t value) {
    char buffer[8];
    char* p = buffer;
    if (value >= 0) *p++ = ' ';
    p = std::to_chars(p, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, p);
}

std::string singleToText(float value) {
    if (std::isnan(value)) return " NAN";
    if (std::isinf(value)) return value > 0 ? " INF" : "-INF";
    std::string text(1, std::signbit(value) && value != 0 ? '-' : ' ');
    if (value == 0) return text + "0";

    // Seven significant digits, correctly rounded: "d.dddddde[+-]xx".
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.6e", std::fabs(static_cast<double>(value)));
    char digits[8] = {};
    int n = 0;
    const char* p = scientific;
    for (; *p != 'e'; ++p)
        if (isDigit(*p)) digits[n++] = *p;
    int exponent = 0;  // of the first digit
    std::from_chars(p + (p[1] == '+' ? 2 : 1), scientific + sizeof scientific, exponent);
    while (n > 1 && digits[n - 1] == '0') --n;
    const int k = exponent - (n - 1);  // magnitude = digits * 10^k

    if (n + k <= 7 && k >= -7) {
        const int before = n + k;  // digits before the point
        if (before <= 0) {
            text += '.';
            text.append(static_cast<std::size_t>(-before), '0');
            text.append(digits, static_cast<std::size_t>(n));
        } else if (k >= 0) {
            text.append(digits, static_cast<std::size_t>(n));
            text.append(static_cast<std::size_t>(k), '0');
        } else {
            text.append(digits, static_cast<std::size_t>(before));
            text += '.';
            text.append(digits + before, static_cast<std::size_t>(n - before));
        }
        return text;
    }

    text += digits[0];
    if (n > 1) {
        text += '.';
        text.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    const int shown = n + k - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
    return text + tail;
}

// ============================================================================
// Texts
// ============================================================================

std::string trimRight(std::string_view t) {
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return std::string(t);
}

std::string trimLeft(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return std::string(t);
}

std::string toUpper(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// ============================================================================
// Rounding
// ============================================================================

double roundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double below = std::floor(value);
    const double fraction = value - below;  // exact for every double
    if (fraction > 0.5) return below + 1;
    if (fraction < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

bool fitsInteger16(double whole) {
    return whole >= -32768.0 && whole <= 32767.0;  // false for NaN as well
}

std::optional<std::int32_t> roundToRecordNumber(double value) {
    const double rounded = roundHalfEven(value);
    // The negated comparison also catches NaN.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

}  // namespace zelk
