// Key decoder and line editor on arbitrary terminal bytes. The bytes are decoded as the
// terminal layer does (a key cut at the end of the input is decoded as after the timeout)
// and applied to one answer line, restarted after Enter and Ctrl-C.
//   - every decode takes at least one byte once no more bytes follow, never more than given;
//   - typed characters are bytes 32..255;
//   - the line never exceeds 255 bytes, holds no byte below 32 and the cursor stays in it;
//   - a refused, ignored or final key leaves text and cursor as they were (but a Tab that
//     reaches the length limit keeps the spaces that fitted before its beep), and a change
//     reported as one is one;
//   - an accepted character stands just left of the cursor.
#include "common/console/line_editor.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console/keys.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zelk::LineEdit line;
    while (!input.empty()) {
        zelk::KeyDecode decoded = zelk::decodeKey(input, false);
        if (decoded.used == 0) decoded = zelk::decodeKey(input, true);
        check(decoded.used > 0 && decoded.used <= input.size());
        input.remove_prefix(decoded.used);
        const zelk::Key key = decoded.key;
        if (key.code == zelk::KeyCode::Character) check(key.byte >= 32);

        const std::string textBefore = line.text;
        const std::size_t cursorBefore = line.cursor;
        const zelk::EditEffect effect = zelk::applyKey(line, key);

        check(line.text.size() <= zelk::MaxAnswerLength);
        check(line.cursor <= line.text.size());
        for (char c : line.text) check(static_cast<unsigned char>(c) >= 32);
        const bool unchanged = line.text == textBefore && line.cursor == cursorBefore;
        switch (effect) {
            case zelk::EditEffect::Changed:
                check(!unchanged);
                break;
            case zelk::EditEffect::Refused:
                if (key.code == zelk::KeyCode::Tab) {
                    check(line.text.size() == zelk::MaxAnswerLength);
                    break;
                }
                check(unchanged);
                break;
            case zelk::EditEffect::None:
            case zelk::EditEffect::Finished:
            case zelk::EditEffect::Interrupted:
                check(unchanged);
                break;
        }
        if (key.code == zelk::KeyCode::Character && effect == zelk::EditEffect::Changed)
            check(line.cursor > 0 && line.text[line.cursor - 1] == static_cast<char>(key.byte));
        if (effect == zelk::EditEffect::Finished || effect == zelk::EditEffect::Interrupted)
            line = zelk::LineEdit{};
    }
    return 0;
}
