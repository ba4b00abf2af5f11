#include "common/terminal/console_input.h"

#include "common/terminal/screen.h"

namespace zelk {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Esc counts.
constexpr int EscapeWaitMs = 40;

}  // namespace

ReadStatus readConsoleByte(unsigned char& byte, int timeoutMs, bool endOnResize) {
    for (;;) {
        flushOutput();
        const ReadStatus status = readByte(byte, timeoutMs, endOnResize);
        if (status != ReadStatus::Interrupted) return status;
        if (pendingTermination() != 0 || keyboardInterruptPending()) return status;
        // A stop: the terminal was restored while stopped and its colours reset.
        if (actOnPendingStop()) {
            reassertColour();
            continue;
        }
        // No other signal has a handler that ends a wait.
        return ReadStatus::Resized;
    }
}

ReadStatus readKey(Key& key) {
    // A new size that came while the last key was answered, outside the wait for this one.
    // The screen's output goes first: a size that changes while it is written (a terminal
    // resized as soon as it shows the last key's echo) is seen here too, not only once the
    // next key has come.
    flushOutput();
    if (sizeChangePending()) return ReadStatus::Resized;
    unsigned char byte = 0;
    ReadStatus status = ReadStatus::Timeout;
    while (status == ReadStatus::Timeout) status = readConsoleByte(byte, -1, true);
    if (status != ReadStatus::Byte) return status;
    KeyReader reader;
    reader.codeset = &inputCodeset();
    KeyStep step = feedKey(reader, byte);
    while (!step.done) {
        status = readConsoleByte(byte, EscapeWaitMs);
        if (status == ReadStatus::Byte) {
            step = feedKey(reader, byte);
        } else if (status == ReadStatus::Timeout) {
            step = endKey(reader);
        } else if (status != ReadStatus::Resized) {
            return status;
        }
    }
    // A byte that ended a sequence without belonging to it is the next key.
    giveBack(step.rest);
    key = step.key;
    return ReadStatus::Byte;
}

void waitForAnyKey() {
    if (!interactiveConsole()) return;
    unsigned char byte = 0;
    ReadStatus status = ReadStatus::Resized;
    while (status == ReadStatus::Resized) status = readConsoleByte(byte, -1);
    if (status != ReadStatus::Byte) return;
    // The rest of a key's sequence belongs to the same key; the keys typed after it do not,
    // so that a held key or a stream of keys cannot keep the program from ending.
    KeyReader reader;
    reader.codeset = &inputCodeset();
    bool done = feedKey(reader, byte).done;
    while (!done && readConsoleByte(byte, EscapeWaitMs) == ReadStatus::Byte)
        done = feedKey(reader, byte).done;
}

}  // namespace zelk
