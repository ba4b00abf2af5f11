// Player deletion: the delete screen, the player list, the confirmation and the rewrite of
// TAVOX.DAT without the chosen player.
//
// The game may write TAVOX.DAT while the screen is open (a player signs up). The bytes read
// are kept; after Y the file is read again and compared before any rewrite line, and once
// more under the file's lock just before the new roster is put in place. If the file
// changed, nothing is written and the operator is told so.
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "common/files/roster.h"
#include "common/input/checked_values.h"
#include "common/input/prompted_input.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "common/values/conversions.h"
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
    setColour(Colour::Yellow);
    printLine("");
    setColour(Colour::LightGreen);
    printLine("                  ZELK TAVOX PLAYER DELETE");
    setColour(Colour::BrightWhite);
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
    line += "  ";
    line += entry.lastPlayed;
    line += "    ";
    line += entry.playerName;
    return line;
}

// The text, then the player's name, as one line.
void printWithName(std::string_view text, std::string_view playerName) {
    printLine(text, playerName);
}

void showPlayerList(const Roster& roster) {
    clearScreen();
    setColour(Colour::BrightWhite);
    printListHeader();
    for (std::size_t k = 1; k <= roster.count(); ++k) {
        actOnPendingSignal();
        printLine(entryLine(k, entryAt(roster, k)));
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
    const std::span<const std::size_t> quoted = entriesWithDoubleQuote(roster);
    return quoted.empty() ? 0 : quoted.front();
}

void refuseRewrite(std::size_t entryNumber) {
    printLine("");
    setColour(Colour::LightRed);
    printLine("CANNOT DELETE: ENTRY " + std::to_string(entryNumber) +
              " OF TAVOX.DAT HOLDS A DOUBLE QUOTE (\") IN A FIELD,");
    printLine("WHICH THE FILE CANNOT CARRY. TAVOX.DAT WAS NOT CHANGED.");
    setColour(Colour::BrightWhite);
    printLine("");
    pause("PRESS <ENTER> TO CONTINUE!");
}

// Nothing was deleted because TAVOX.DAT changed since it was read, or is locked by another
// program; the lines already printed stay.
void refuseChangedRoster(RewriteOutcome why) {
    printLine("");
    setColour(Colour::LightRed);
    if (why == RewriteOutcome::InUse)
        printLine("TAVOX.DAT IS IN USE BY ANOTHER PROGRAM.");
    else
        printLine("TAVOX.DAT WAS CHANGED WHILE THIS SCREEN WAS OPEN (THE GAME MAY BE RUNNING).");
    printLine("NOTHING WAS DELETED. LOOK AT THE LIST AGAIN.");
    setColour(Colour::BrightWhite);
    printLine("");
    pause("PRESS <ENTER> TO CONTINUE!");
}

// Writes every entry but the chosen one back to TAVOX.DAT, a screen line after each; the
// file must still be the one read as `roster`. Done when the roster was rewritten, with its
// new bytes in `written`.
RewriteOutcome rewriteWithout(const Roster& roster, std::size_t chosen, ByteBuffer& written) {
    RosterWriter writer;
    if (RewriteOutcome opened = RosterOutput::openFor(writer, roster);
        opened != RewriteOutcome::Done)
        return opened;
    const std::size_t count = roster.count();
    for (std::size_t k = 1; k <= count; ++k) {
        actOnPendingSignal();
        if (k != chosen) {
            RosterOutput::writeEntry(writer, roster, k);
            printWithName("RE-WRITING ", playerNameAt(roster, k));
        } else {
            printWithName(" *** DELETING ", playerNameAt(roster, k));
        }
    }
    // The lines are on the screen while the lock is waited for.
    flushOutput();
    if (RewriteOutcome put = RosterOutput::close(writer, &written); put != RewriteOutcome::Done)
        return put;
    printLine("");
    setColour(Colour::LightRed);
    printText(entryAt(roster, chosen).playerName);
    printLine(" WAS DELETED!");
    printLine("");
    printLine("");
    pause(" PRESS <ENTER> TO CONTINUE!");
    return RewriteOutcome::Done;
}

enum class Afterwards {
    Unchanged,  // nothing written, the roster read still holds
    ReadAgain,  // the file changed meanwhile
    Rewritten,  // written back without the chosen player
};

// Confirmation of the chosen player and what became of the roster; Rewritten with the new
// roster's bytes in `written`.
Afterwards confirmAndDelete(const Roster& roster, std::size_t chosen, ByteBuffer& written) {
    const PlayerEntry entry = entryAt(roster, chosen);
    setColour(Colour::BrightWhite);
    printLine("");
    printWithName("YOU WISH TO DELETE:  ", entry.playerName);
    printText("REAL NAME: ");
    printLine(entry.realName);
    printText("LAST PLAYED : ");
    printLine(entry.lastPlayed);
    std::string answer = promptedInput("(Y OR N) ===>", PromptStyle::WithQuestionMark);
    if (toUpper(answer) != "Y") return Afterwards::Unchanged;
    if (!readRosterAndCompare(roster.file)) {
        refuseChangedRoster(RewriteOutcome::Changed);
        return Afterwards::ReadAgain;
    }
    if (std::size_t spoiler = entryWithDoubleQuote(roster); spoiler != 0) {
        refuseRewrite(spoiler);
        return Afterwards::Unchanged;
    }
    setColour(Colour::BrightWhite);
    const RewriteOutcome outcome = rewriteWithout(roster, chosen, written);
    if (outcome == RewriteOutcome::Done) return Afterwards::Rewritten;
    refuseChangedRoster(outcome);
    return Afterwards::ReadAgain;
}

}  // namespace

void runPlayerDeletion() {
    Roster roster = readRoster();
    for (;;) {
        std::string choice = showDeleteScreen();
        if (choice == "?") {
            showPlayerList(roster);
            continue;
        }
        if (toUpper(choice) == "E") {
            clearScreen();
            return;
        }
        double value = numericValueOrFail(choice);
        double count = static_cast<double>(roster.count());
        if (value > count) {
            reportOutOfRange("SORRY NO PLAYER THAT HIGH!");
            continue;
        }
        if (!(value >= 1)) {
            // Word for word as operators have always seen it ("NO", not "NOT").
            reportOutOfRange("NO A PROPER CHOICE!");
            continue;
        }
        // From 1 to count, so the rounded number stays in range.
        auto chosen = static_cast<std::size_t>(roundHalfEven(value));
        ByteBuffer written;
        const Afterwards afterwards = confirmAndDelete(roster, chosen, written);
        if (afterwards == Afterwards::Rewritten) {
            roster = readRosterAfterRewrite(std::move(roster), chosen, std::move(written));
        } else if (afterwards == Afterwards::ReadAgain) {
            // The old roster is let go before the new one is read.
            roster = Roster{};
            roster = readRoster();
        }
    }
}

}  // namespace zelk
