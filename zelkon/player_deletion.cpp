// Player deletion: the delete screen, the player list, the confirmation and the rewrite of
// TAVOX.DAT without the chosen player.
#include <cstddef>
#include <string>

#include "common/console/conversions.h"
#include "common/console/prompted_input.h"
#include "common/console/screen.h"
#include "common/gamedata/roster.h"
#include "zelkon/zelkon.h"

namespace zelk {

namespace {

// The list pauses after every this many entry lines.
constexpr std::size_t EntriesPerPage = 21;

void pause(std::string_view prompt) {
    promptedInput(prompt, PromptStyle::WithQuestionMark);
}

std::string showDeleteScreen() {
    clearScreen();
    setColour(14);
    printLine("");
    setColour(10);
    printLine("                  ZELK TAVOX PLAYER DELETE");
    setColour(15);
    printLine("                  ________________________");
    printLine("");
    printLine("");
    printLine("WHICH PLAYER # DO YOU WISH TO DELETE (? TO LIST PLAYERS - E TO EXIT)");
    return promptedInput("==>", PromptStyle::WithQuestionMark);
}

void printListHeader() {
    printLine("  #      DATE     PLAYER");
    printLine(std::string(43, '_'));
}

// "  9  date    name", " 10  date    name": the number three characters wide.
std::string entryLine(std::size_t number, const PlayerEntry& entry) {
    std::string line(number < 10 ? 2 : 1, ' ');
    line += std::to_string(number);
    return line + "  " + entry.lastPlayed + "    " + entry.playerName;
}

void showPlayerList(const Roster& roster) {
    clearScreen();
    setColour(15);
    printListHeader();
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        printLine(entryLine(k, roster.entries[k - 1]));
        if (k % EntriesPerPage == 0) {
            pause("PRESS <ENTER> TO CONTINUE");
            clearScreen();
            printListHeader();
        }
    }
    printLine("");
    pause("PRESS <ENTER> TO CONTINUE");
}

void reportOutOfRange(std::string_view message) {
    printLine("");
    printLine(message);
    printLine("");
    pause("PRESS <ENTER> TO CONTINUE!");
}

// The entry that would spoil the rewritten file, or 0 when every entry can be written.
std::size_t entryWithDoubleQuote(const Roster& roster) {
    for (std::size_t k = 1; k <= roster.count(); ++k)
        if (holdsDoubleQuote(roster.entries[k - 1])) return k;
    return 0;
}

void refuseRewrite(std::size_t entryNumber) {
    printLine("");
    setColour(12);
    printLine("CANNOT DELETE: ENTRY " + std::to_string(entryNumber) +
              " OF TAVOX.DAT HOLDS A DOUBLE QUOTE (\") IN A FIELD,");
    printLine("WHICH THE FILE CANNOT CARRY. TAVOX.DAT WAS NOT CHANGED.");
    setColour(15);
    printLine("");
    pause("PRESS <ENTER> TO CONTINUE!");
}

// Writes every entry but the chosen one back to TAVOX.DAT, a screen line after each.
void rewriteWithout(const Roster& roster, std::size_t chosen) {
    RosterOutput::open();
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        const PlayerEntry& entry = roster.entries[k - 1];
        if (k != chosen) {
            RosterOutput::writeEntry(entry);
            printLine("RE-WRITING " + entry.playerName);
        } else {
            printLine(" *** DELETING " + entry.playerName);
        }
    }
    RosterOutput::close();
    printLine("");
    setColour(12);
    printLine(roster.entries[chosen - 1].playerName + " WAS DELETED!");
    printLine("");
    printLine("");
    pause(" PRESS <ENTER> TO CONTINUE!");
}

// Confirmation of the chosen player; true when the roster was rewritten.
bool confirmAndDelete(const Roster& roster, std::size_t chosen) {
    const PlayerEntry& entry = roster.entries[chosen - 1];
    setColour(15);
    printLine("");
    printLine("YOU WISH TO DELETE:  " + entry.playerName);
    printLine("REAL NAME: " + entry.realName);
    printLine("LAST PLAYED : " + entry.lastPlayed);
    std::string answer = promptedInput("(Y OR N) ===>", PromptStyle::WithQuestionMark);
    if (!textEqual(toUpper(answer), "Y")) return false;
    if (std::size_t spoiler = entryWithDoubleQuote(roster); spoiler != 0) {
        refuseRewrite(spoiler);
        return false;
    }
    setColour(15);
    rewriteWithout(roster, chosen);
    return true;
}

}  // namespace

void runPlayerDeletion() {
    Roster roster = readRoster();
    for (;;) {
        std::string choice = showDeleteScreen();
        if (textEqual(choice, "?")) {
            showPlayerList(roster);
            continue;
        }
        if (textEqual(toUpper(choice), "E")) {
            clearScreen();
            return;
        }
        double value = numericValue(choice);
        double count = static_cast<double>(roster.count());
        if (value > count) {
            reportOutOfRange("SORRY NO PLAYER THAT HIGH!");
            continue;
        }
        if (!(value >= 1)) {
            reportOutOfRange("NO A PROPER CHOICE!");
            continue;
        }
        // From 1 to count, so the rounded number stays in range.
        auto chosen = static_cast<std::size_t>(roundHalfEven(value));
        if (confirmAndDelete(roster, chosen)) roster = readRoster();
    }
}

}  // namespace zelk
