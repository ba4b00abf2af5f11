// Key decoder and line editor on arbitrary terminal bytes. The bytes are decoded as the
// terminal layer does (a key cut at the end of the input is decoded as after the timeout)
// and applied to one answer line, restarted after Enter and Ctrl-C.
//   - every decode takes at least one byte once no more bytes follow, never more than given;
//   - typed characters are bytes 32..255;
//   - the line never exceeds 255 bytes, holds no byte below 32 and the cursor stays in it;
//   - a refused, ignored or final key leaves text and cursor as they were (but a Tab that
//     reaches the length limit keeps the spaces that fitted before its beep), and a change
//     reported as one is one;
//   - an accepted character stands just left of the cursor;
//   - fed byte by byte (the bytes that begin the next key given back, as the terminal layer
//     does), the decoder finds the same keys and makes at most six looks per byte in all.
#include "common/input/line_editor.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/terminal/keys.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The keys of the whole input as the terminal layer reads them, byte by byte.
std::vector<zelk::Key> keysFedByteByByte(std::string_view input) {
    std::vector<zelk::Key> keys;
    zelk::KeyReader reader;
    std::string givenBack;
    const std::size_t size = input.size();
    while (!input.empty() || !givenBack.empty()) {
        char byte = 0;
        if (!givenBack.empty()) {
            byte = givenBack[0];
            givenBack.erase(0, 1);
        } else {
            byte = input[0];
            input.remove_prefix(1);
        }
        const zelk::KeyStep step = zelk::feedKey(reader, static_cast<unsigned char>(byte));
        if (!step.done) continue;
        check(step.rest.size() <= 3);
        keys.push_back(step.key);
        givenBack.insert(0, step.rest);
    }
    if (reader.stage != zelk::KeyReader::Stage::Start) keys.push_back(zelk::endKey(reader).key);
    check(reader.examined <= 6 * size);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<zelk::Key> fed = keysFedByteByByte(input);
    std::size_t keyCount = 0;
    zelk::LineEdit line;
    while (!input.empty()) {
        zelk::KeyDecode decoded = zelk::decodeKey(input, false);
        if (decoded.used == 0) decoded = zelk::decodeKey(input, true);
        check(decoded.used > 0 && decoded.used <= input.size());
        input.remove_prefix(decoded.used);
        const zelk::Key key = decoded.key;
        check(keyCount < fed.size() && fed[keyCount].code == key.code &&
              fed[keyCount].byte == key.byte);
        ++keyCount;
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
    check(keyCount == fed.size());
    return 0;
}
