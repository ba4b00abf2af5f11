// Player deletion: the delete screen, the player list, the confirmation and the rewrite of
// TAVOX.DAT without the chosen player.
//
// The game may write TAVOX.DAT while the screen is open (a player signs up). The bytes read
// are kept; after Y the file is read again and compared before any rewrite line, and once
// more under the file's lock just before the new roster is put in place. If the file
// changed, nothing is written and the operator is told so.
#include <cstddef>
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

// Nothing may be written (RosterRewrite::Refusal): two lines saying why, then the pause.
void refuseRewrite(const RosterRewrite& rewrite) {
    printLine("");
    setColour(Colour::LightRed);
    if (rewrite.refusal == RosterRewrite::Refusal::DoubleQuote) {
        printLine("CANNOT DELETE: ENTRY " + std::to_string(rewrite.quotedEntry) +
                  " OF TAVOX.DAT HOLDS A DOUBLE QUOTE (\") IN A FIELD,");
        printLine("WHICH THE FILE CANNOT CARRY. TAVOX.DAT WAS NOT CHANGED.");
    } else {
        const std::size_t count = rewrite.afterMark.count;
        printLine("CANNOT DELETE: TAVOX.DAT HOLDS " + std::to_string(count) +
                  (count == 1 ? " BYTE" : " BYTES") + " AFTER ITS END MARK (BYTE 26) AT OFFSET " +
                  std::to_string(rewrite.afterMark.offset) + ",");
        printLine("WHICH A REWRITE WOULD DROP. TAVOX.DAT WAS NOT CHANGED.");
    }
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

// Writes the rewrite of `roster` without the chosen entry back to TAVOX.DAT, a screen line
// for each entry; the file must still be the one read as `roster`. Done when the roster was
// rewritten, with its new bytes in `written`.
RewriteOutcome rewriteWithout(FileRun& run, const Roster& roster, std::size_t chosen,
                              RosterRewrite& rewrite, ByteBuffer& written) {
    RosterWriter writer;
    const RewriteResult opened = RosterOutput::openFor(writer, roster, run);
    if (opened.outcome == RewriteOutcome::Failed) failWith(opened.failure);
    if (opened.outcome != RewriteOutcome::Done) return opened.outcome;
    RosterOutput::writeRewrite(writer, rewrite);
    const std::size_t count = roster.count();
    for (std::size_t k = 1; k <= count; ++k) {
        actOnPendingSignal();
        if (k != chosen) {
            printWithName("RE-WRITING ", playerNameAt(roster, k));
        } else {
            printWithName(" *** DELETING ", playerNameAt(roster, k));
        }
    }
    // The lines are on the screen while the lock is waited for.
    flushOutput();
    const RewriteResult put = RosterOutput::close(writer, &written);
    if (put.outcome == RewriteOutcome::Failed) failWith(put.failure);
    if (put.outcome != RewriteOutcome::Done) return put.outcome;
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

// Confirmation of the chosen player and what became of the roster; Rewritten with the
// rewrite made and the new roster's bytes in `written`.
Afterwards confirmAndDelete(FileRun& run, const Roster& roster, std::size_t chosen,
                            RosterRewrite& rewrite, ByteBuffer& written) {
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
    bool holds = false;
    if (FileFailure f = readRosterAndCompare(roster.file, holds)) failWith(f);
    if (!holds) {
        refuseChangedRoster(RewriteOutcome::Changed);
        return Afterwards::ReadAgain;
    }
    rewrite = rosterRewrite(roster, chosen);
    if (rewrite.refusal != RosterRewrite::Refusal::None) {
        refuseRewrite(rewrite);
        return Afterwards::Unchanged;
    }
    setColour(Colour::BrightWhite);
    const RewriteOutcome outcome = rewriteWithout(run, roster, chosen, rewrite, written);
    if (outcome == RewriteOutcome::Done) return Afterwards::Rewritten;
    refuseChangedRoster(outcome);
    return Afterwards::ReadAgain;
}

// The roster read, or the end of the program on its failure.
Roster rosterOrFail() {
    Roster roster;
    if (FileFailure f = readRoster(roster)) failWith(f);
    return roster;
}

}  // namespace

void runPlayerDeletion(FileRun& run) {
    Roster roster = rosterOrFail();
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
        RosterRewrite rewrite;
        ByteBuffer written;
        const Afterwards afterwards = confirmAndDelete(run, roster, chosen, rewrite, written);
        if (afterwards == Afterwards::Rewritten) {
            if (FileFailure f = readRosterAfterRewrite(roster, chosen, std::move(written)))
                failWith(f);
        } else if (afterwards == Afterwards::ReadAgain) {
            // The old roster is let go before the new one is read.
            roster = Roster{};
            roster = rosterOrFail();
        }
    }
}

}  // namespace zelk
