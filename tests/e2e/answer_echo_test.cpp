// The answer line while keys insert and delete in the middle of a long answer: after every key
// the screen shows the edited answer, wrapped at column 80 (at the terminal's width when it is
// narrower), with the cursor in its place. Seen through libvterm (60, 70, 80 and 120 columns, in
// the middle of the screen and after the answer has scrolled it) and through a real terminal,
// tmux (skipped when tmux is missing).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/input/line_editor.h"
#include "common/terminal/keys.h"
#include "tests/e2e/harness.h"

namespace {

using zelk::Key;
using zelk::KeyCode;

const std::string MenuPrompt = "                           ==>";  // 30 columns
constexpr int PromptColumns = 30;

// One step of a script: the bytes typed and the keys they are, for the model of the line.
struct Step {
    std::string bytes;
    std::vector<Key> keys;
};

Step typed(const std::string& text) {
    Step step{text, {}};
    for (const char c : text)
        step.keys.push_back({KeyCode::Character, static_cast<unsigned char>(c)});
    return step;
}
Step key(const std::string& bytes, KeyCode code, int times = 1) {
    Step step;
    for (int i = 0; i < times; ++i) {
        step.bytes += bytes;
        step.keys.push_back({code, 0});
    }
    return step;
}
const Step Ins = key("\x1b[2~", KeyCode::InsertToggle);
const Step Del = key("\x1b[3~", KeyCode::Delete);
const Step Backspace = key("\x7f", KeyCode::Backspace);
const Step Tab = key("\t", KeyCode::Tab);
Step cursorTo(int index) {
    Step step = key("\x1b[H", KeyCode::Home);
    const Step right = key("\x1b[C", KeyCode::Right, index);
    step.bytes += right.bytes;
    step.keys.insert(step.keys.end(), right.keys.begin(), right.keys.end());
    return step;
}

// The keys of the check: a 200-character answer, then inserts, Del and Backspace at both
// ends of its rows (index 49 is the prompt line's last column, 129 the next line's), a tab,
// the answer grown to the 255-character limit in the middle and one character refused there,
// then taken back below it. Every step after the first moves or changes one key's worth.
std::vector<Step> script() {
    std::string letters;
    for (int i = 0; i < 200; ++i) letters += static_cast<char>('a' + i % 26);
    std::vector<Step> steps = {typed(letters), cursorTo(49), Ins};
    for (const char* c : {"1", "2", "3"}) steps.push_back(typed(c));
    steps.insert(steps.end(), {Del, Del, Backspace, Backspace, Backspace, Backspace});
    steps.push_back(cursorTo(128));
    steps.push_back(Ins);
    for (const char* c : {"4", "5", "6"}) steps.push_back(typed(c));
    steps.insert(steps.end(), {Tab, Backspace, Del, Del, Backspace, cursorTo(100), Ins});
    for (int i = 0; i < 56; ++i)
        steps.push_back(typed(std::string(1, static_cast<char>('A' + i % 26))));
    steps.insert(steps.end(), {Del, Del, Backspace, typed("!"), typed("?"), cursorTo(1), Ins, Del,
                               typed("#"), Backspace, Backspace});
    return steps;
}

// A terminal seen from the test: keys in, lines and cursor out.
struct Terminal {
    std::function<void(const std::string&)> type;
    std::function<std::string(int)> line;         // trailing blanks removed
    std::function<std::pair<int, int>()> cursor;  // row, column
    std::function<bool(const std::function<bool()>&)> waitUntil;
    int promptRow = 0;
    int columns = 80;  // of a row of the answer: the terminal's width below 80
};

// Runs the script and checks the screen after every step against the line editor's model.
void expectEveryStepShown(const Terminal& terminal) {
    zelk::LineEdit model;
    int made = 0;  // the lowest row of the answer so far
    for (const Step& step : script()) {
        for (const Key k : step.keys) zelk::applyKey(model, k);
        const int length = static_cast<int>(model.text.size());
        const int cursor = PromptColumns + static_cast<int>(model.cursor);
        const int columns = terminal.columns;
        made = std::max({made, (PromptColumns + length - 1) / columns, cursor / columns});
        // The screen scrolls up when the answer goes past the bottom line.
        const int top = terminal.promptRow - std::max(0, terminal.promptRow + made - 24);
        const std::string all = MenuPrompt + model.text;
        const auto rowWidth = static_cast<std::size_t>(columns);
        std::vector<std::string> expected;
        for (int r = 0; r <= made; ++r) {
            std::string row = all.substr(std::min(all.size(), rowWidth * r), rowWidth);
            row.erase(row.find_last_not_of(' ') + 1);
            expected.push_back(row);
        }
        const auto shown = [&] {
            for (int r = 0; r <= made; ++r) {
                if (terminal.line(top + r) != expected[r]) return false;
            }
            return terminal.cursor() == std::make_pair(top + cursor / columns, cursor % columns);
        };
        terminal.type(step.bytes);
        const bool ok = terminal.waitUntil(shown);
        std::string screen;
        for (int r = 0; r <= made; ++r) screen += terminal.line(top + r) + "|\n";
        ASSERT_TRUE(ok) << "after " << testing::PrintToString(step.bytes) << ", line "
                        << testing::PrintToString(model.text) << ", cursor " << model.cursor
                        << ", shown:\n"
                        << screen << "cursor " << terminal.cursor().first << ","
                        << terminal.cursor().second;
    }
}

// zelkon at its main menu prompt in libvterm, the prompt on the bottom line when `atBottom`.
void expectShownInLibvterm(int columns, bool atBottom) {
    e2e::TempFolder folder;
    e2e::RunOptions options;
    options.columns = columns;
    e2e::TerminalSession session(e2e::zelkonPath(), folder.path, options);
    ASSERT_TRUE(session.waitForText("PRESS <ENTER> TO CONTINUE!?")) << session.screenText();
    session.typeLine("");
    const auto atPrompt = [&] {
        return session.cursorColumn() == 30 && session.line(session.cursorRow()) == MenuPrompt;
    };
    ASSERT_TRUE(session.waitUntil(atPrompt)) << session.screenText();
    while (atBottom && session.cursorRow() < 24) {
        const int row = session.cursorRow();
        session.typeLine("1,2");  // "Redo from start" and the prompt again, three lines lower
        ASSERT_TRUE(session.waitUntil([&] { return session.cursorRow() != row && atPrompt(); }))
            << session.screenText();
    }
    Terminal terminal;
    terminal.type = [&](const std::string& bytes) { session.type(bytes); };
    terminal.line = [&](int row) { return session.line(row); };
    terminal.cursor = [&] { return std::make_pair(session.cursorRow(), session.cursorColumn()); };
    terminal.waitUntil = [&](const std::function<bool()>& condition) {
        return session.waitUntil(condition);
    };
    terminal.promptRow = session.cursorRow();
    terminal.columns = std::min(columns, 80);
    expectEveryStepShown(terminal);
}

TEST(AnswerEcho, EveryKeyShownInLibvterm) {
    expectShownInLibvterm(80, false);
}

TEST(AnswerEcho, EveryKeyShownInLibvtermAfterTheAnswerHasScrolledTheScreen) {
    expectShownInLibvterm(80, true);
}

TEST(AnswerEcho, EveryKeyShownInLibvtermAt120Columns) {
    expectShownInLibvterm(120, false);
}

TEST(AnswerEcho, EveryKeyShownInLibvtermAt60And70Columns) {
    for (const int columns : {60, 70}) {
        for (const bool atBottom : {false, true}) {
            SCOPED_TRACE(std::to_string(columns) + (atBottom ? " columns, at the bottom" : ""));
            expectShownInLibvterm(columns, atBottom);
        }
    }
}

// ---- tmux ----

// Runs a shell command; its standard output, and whether it ended with 0.
bool shell(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (out != nullptr) out->append(buffer, n);
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tmux server of its own (its socket in the test's folder) with zelkon in one window.
struct Tmux {
    std::string command;  // tmux with the socket and no configuration file
    bool started = false;

    Tmux(const e2e::TempFolder& folder, int columns) {
        command = "tmux -S " + folder.file("tmux.socket") + " -f /dev/null";
        started = shell(command + " new-session -d -s echo -x " + std::to_string(columns) +
                        " -y 25 -c " + folder.path + " " + e2e::zelkonPath());
    }
    ~Tmux() {
        if (started) shell(command + " kill-server");
    }
    std::vector<std::string> screen() const {
        std::string out;
        shell(command + " capture-pane -p -t echo", &out);
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = out.substr(at, end - at);
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
        }
        return lines;
    }
    std::pair<int, int> cursor() const {
        std::string out;
        shell(command + " display-message -p -t echo '#{cursor_y} #{cursor_x}'", &out);
        int row = -1;
        int column = -1;
        sscanf(out.c_str(), "%d %d", &row, &column);
        return {row, column};
    }
    void type(const std::string& bytes) const {
        // In pieces of whole keys, so that a long paste does not make one very long command
        // line and no key's sequence is cut in two: the time between two commands could
        // exceed the program's wait for the rest of a sequence.
        std::string hex;
        std::size_t inPiece = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::string_view rest = std::string_view(bytes).substr(at);
            const std::size_t length = std::max<std::size_t>(1, zelk::decodeKey(rest, true).used);
            if (inPiece + length > 200) {
                shell(command + " send-keys -t echo -H" + hex);
                hex.clear();
                inPiece = 0;
            }
            for (const char c : rest.substr(0, length)) {
                char digits[4];
                snprintf(digits, sizeof digits, " %02x", static_cast<unsigned char>(c));
                hex += digits;
            }
            inPiece += length;
            at += length;
        }
        if (!hex.empty()) shell(command + " send-keys -t echo -H" + hex);
    }
    bool waitUntil(const std::function<bool()>& condition) const {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(e2e::Patience);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

void expectShownInTmux(int columns) {
    if (!shell("command -v tmux >/dev/null")) GTEST_SKIP() << "tmux is not installed";
    e2e::TempFolder folder;
    Tmux tmux(folder, columns);
    ASSERT_TRUE(tmux.started);
    const auto screenHas = [&](const std::string& text) {
        for (const std::string& line : tmux.screen()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(tmux.waitUntil([&] { return screenHas("PRESS <ENTER> TO CONTINUE!?"); }));
    tmux.type("\r");
    ASSERT_TRUE(tmux.waitUntil([&] {
        const auto [row, column] = tmux.cursor();
        const std::vector<std::string> lines = tmux.screen();
        return column == 30 && row >= 0 && row < static_cast<int>(lines.size()) &&
               lines[static_cast<std::size_t>(row)] == MenuPrompt;
    }));
    Terminal terminal;
    terminal.type = [&](const std::string& bytes) { tmux.type(bytes); };
    terminal.line = [&](int row) {
        const std::vector<std::string> lines = tmux.screen();
        return row >= 0 && row < static_cast<int>(lines.size())
                   ? lines[static_cast<std::size_t>(row)]
                   : std::string();
    };
    terminal.cursor = [&] { return tmux.cursor(); };
    terminal.waitUntil = [&](const std::function<bool()>& condition) {
        return tmux.waitUntil(condition);
    };
    terminal.promptRow = tmux.cursor().first;
    terminal.columns = std::min(columns, 80);
    expectEveryStepShown(terminal);
}

TEST(AnswerEcho, EveryKeyShownInTmux) {
    expectShownInTmux(80);
}

TEST(AnswerEcho, EveryKeyShownInTmuxAt120Columns) {
    expectShownInTmux(120);
}

TEST(AnswerEcho, EveryKeyShownInTmuxAt70Columns) {
    expectShownInTmux(70);
}

}  // namespace
