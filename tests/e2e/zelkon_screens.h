// zelkon on a pseudo-terminal: the answers that lead to its screens, and the cell editor's game
// folder holding a cell file with zelkon running in it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"

namespace e2e {

// Types the answer and waits until `shown` is on the screen and the program waits for the
// next answer.
inline void answer(TerminalSession& term, std::string_view typed, std::string_view shown,
                   int timeoutMs = Patience) {
    term.typeLine(typed);
    ASSERT_TRUE(term.waitForPrompt(
        [&] { return term.screenText().find(shown) != std::string::npos; }, timeoutMs))
        << term.screenText();
}

// From the start of zelkon through the title screen and the main menu to the caution screen.
inline void reachCaution(TerminalSession& term) {
    ASSERT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
    answer(term, "", "1. ZELK CELL EDITOR");
    answer(term, "1", "CAUTION!!");
}

// On to the maintenance menu with the given game-size answer.
inline void reachMenu(TerminalSession& term, std::string_view size) {
    reachCaution(term);
    answer(term, "", "ZELK TAVOX VERSION");
    answer(term, size, "ZELK MAINTENANCE MENU");
}

// Title screen, main menu "2": on to the delete screen, waiting for the entry to delete.
inline void enterPlayerDeletion(TerminalSession& s) {
    ASSERT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
    s.typeLine("");
    ASSERT_TRUE(s.waitForText("3. EXIT")) << s.screenText();
    s.typeLine("2");
    ASSERT_TRUE(s.waitForPrompt([&] { return s.screenText().find("==>?") != std::string::npos; }))
        << s.screenText();
}

// From the delete screen to the Y-or-N prompt for entry k.
inline void chooseEntry(TerminalSession& s, int k) {
    s.typeLine(std::to_string(k));
    ASSERT_TRUE(s.waitForPrompt([&] {
        return s.screenText().find("(Y OR N) ===>?") != std::string::npos;
    })) << s.screenText();
}

// A game folder holding the cell file `cells` as ZELK.DAT and zelkon running in it.
struct Editor {
    TempFolder folder;
    std::string original;
    std::unique_ptr<TerminalSession> term;
    explicit Editor(const std::string& cells, const RunOptions& options = {},
                    const std::string& program = zelkonPath())
        : original(cells) {
        folder.write("ZELK.DAT", original);
        term = std::make_unique<TerminalSession>(program, folder.path, options);
    }
    // The cell file as written with the bytes of record n changed by `change`.
    std::string originalWith(int n, const std::function<void(std::string&)>& change) const {
        std::string record = original.substr((n - 1) * RecordSize, RecordSize);
        change(record);
        return withRecord(original, n, record);
    }
};

}  // namespace e2e
