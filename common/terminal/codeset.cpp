// Codeset tables: UTF-8 from the glyph table, single-byte codesets from iconv, each byte
// converted on its own once.
#include "common/terminal/codeset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <string>

#include "common/terminal/glyphs.h"

namespace zelk {

namespace {

// The codeset's name with letters upper-cased and '-' and '_' left out: "utf-8" is "UTF8".
std::string plainName(std::string_view name) {
    std::string plain;
    for (const char c : name) {
        if (c == '-' || c == '_') continue;
        plain += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return plain;
}

bool namesUtf8(std::string_view name) {
    return plainName(name) == "UTF8";
}

SentGlyph sentByte(unsigned char byte) {
    return SentGlyph{{static_cast<char>(byte), 0, 0}, 1};
}

Codeset makeUtf8() {
    Codeset codeset;
    for (int b = 0; b < 256; ++b) {
        std::string bytes;
        appendGlyph(bytes, static_cast<unsigned char>(b));
        SentGlyph& sent = codeset.sent[static_cast<std::size_t>(b)];
        sent.size = static_cast<std::uint8_t>(bytes.size());
        bytes.copy(sent.bytes, bytes.size());
    }
    return codeset;
}

// The character of each byte of a single-byte codeset, -1 where the byte has none.
using ByteCharacters = std::array<std::int32_t, 256>;

// Converts each of the 256 bytes on its own with `toUtf32` (from the codeset to UTF-32LE).
// False when the codeset is not single-byte: a byte begins a longer sequence, or converts to
// nothing (a shift of a stateful codeset). A byte that the codeset does not define, or that
// gives more than one character, has none.
bool convertEachByte(iconv_t toUtf32, ByteCharacters& characters) {
    for (int b = 0; b < 256; ++b) {
        iconv(toUtf32, nullptr, nullptr, nullptr, nullptr);  // the initial state again
        char in = static_cast<char>(b);
        char* inAt = &in;
        std::size_t inLeft = 1;
        unsigned char out[16];
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        characters[static_cast<std::size_t>(b)] = -1;
        if (iconv(toUtf32, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == EILSEQ) continue;  // a byte the codeset does not define
            return false;                   // EINVAL: the start of a longer character
        }
        // A stateful decoder may hold a character back until it is flushed.
        iconv(toUtf32, nullptr, nullptr, &outAt, &outLeft);
        const std::size_t produced = (sizeof out - outLeft) / 4;
        if (produced == 0) return false;
        if (produced > 1) continue;
        characters[static_cast<std::size_t>(b)] =
            static_cast<std::int32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }
    return true;
}

// A byte that a terminal takes as a control: C0, DEL, and 128..159 where the codeset has its
// C1 controls there.
bool controlByte(int b, const ByteCharacters& characters) {
    if (b < 32 || b == 127) return true;
    const std::int32_t c = characters[static_cast<std::size_t>(b)];
    return b >= 0x80 && b <= 0x9F && c >= 0x80 && c <= 0x9F;
}

Codeset makeSingleByte(const ByteCharacters& characters) {
    Codeset codeset;
    codeset.utf8 = false;
    for (int b = 0; b < 256; ++b) {
        const std::int32_t c = characters[static_cast<std::size_t>(b)];
        codeset.received[static_cast<std::size_t>(b)] =
            static_cast<std::int16_t>(c < 0 ? -1 : cp437FromCodePoint(static_cast<char32_t>(c)));
    }
    for (int glyphByte = 0; glyphByte < 256; ++glyphByte) {
        const char32_t glyph = glyphOf(static_cast<unsigned char>(glyphByte));
        SentGlyph sent = sentByte('?');
        for (int b = 0; b < 256; ++b) {
            if (characters[static_cast<std::size_t>(b)] != static_cast<std::int32_t>(glyph))
                continue;
            if (!controlByte(b, characters)) sent = sentByte(static_cast<unsigned char>(b));
            break;
        }
        codeset.sent[static_cast<std::size_t>(glyphByte)] = sent;
    }
    for (int b = 32; b < 127; ++b) {
        const SentGlyph& sent = codeset.sent[static_cast<std::size_t>(b)];
        if (sent.size != 1 || static_cast<unsigned char>(sent.bytes[0]) != b)
            codeset.asciiAsItIs = false;
    }
    return codeset;
}

}  // namespace

const Codeset& utf8Codeset() {
    static const Codeset codeset = makeUtf8();
    return codeset;
}

CodesetSearch findCodeset(std::string_view name, Codeset& codeset) {
    // iconv takes what follows "//" as conversion flags (CP437//TRANSLIT, UTF-8//IGNORE), not
    // as part of the name; no single-byte character set has a '/' in its name.
    if (name.find('/') != std::string_view::npos) return CodesetSearch::Unknown;
    const std::string plain = plainName(name);
    if (namesUtf8(name) || plain == "C" || plain == "POSIX") {
        codeset = utf8Codeset();
        return CodesetSearch::Found;
    }
    if (name.empty()) return CodesetSearch::Unknown;
    const iconv_t toUtf32 = iconv_open("UTF-32LE", std::string(name).c_str());
    // iconv_open fails with (iconv_t)-1: no conversion from a codeset of that name.
    if (reinterpret_cast<std::intptr_t>(toUtf32) == -1) return CodesetSearch::Unknown;
    ByteCharacters characters{};
    const bool singleByte = convertEachByte(toUtf32, characters);
    iconv_close(toUtf32);
    if (!singleByte) return CodesetSearch::MultiByte;
    codeset = makeSingleByte(characters);
    return CodesetSearch::Found;
}

Codeset localeCodeset() {
    if (std::setlocale(LC_CTYPE, "") == nullptr) return utf8Codeset();
    const std::string name = nl_langinfo(CODESET);
    Codeset codeset;
    if (name == "ANSI_X3.4-1968" || findCodeset(name, codeset) != CodesetSearch::Found)
        return utf8Codeset();
    return codeset;
}

std::size_t appendCp437(const Codeset& codeset, std::string_view bytes, std::string& out) {
    std::size_t dropped = 0;
    while (!bytes.empty()) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        if (first < 32 || first == 127) {
            out += bytes[0];
            bytes.remove_prefix(1);
            continue;
        }
        if (!codeset.utf8) {
            const std::int16_t byte = codeset.received[first];
            if (byte < 0) {
                ++dropped;
            } else {
                out += static_cast<char>(byte);
            }
            bytes.remove_prefix(1);
            continue;
        }
        const Utf8Step step = decodeUtf8(bytes);
        if (step.status != Utf8Step::Complete) {
            out += bytes[0];  // not UTF-8: the byte is already code page 437
            bytes.remove_prefix(1);
            continue;
        }
        const int byte = cp437FromCodePoint(step.codePoint);
        if (byte < 0) {
            ++dropped;
        } else {
            out += static_cast<char>(byte);
        }
        bytes.remove_prefix(step.length);
    }
    return dropped;
}

}  // namespace zelk
