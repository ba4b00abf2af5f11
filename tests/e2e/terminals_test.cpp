// The terminals operators use: the character set from the locale or --charset (seen through a
// terminal that speaks it, and byte for byte), terminals that take no escape sequences, NO_COLOR,
// narrow terminals, and redirected input and output, which stay UTF-8 unless --charset is given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/zelkon_screens.h"

namespace {

using e2e::answer;
using e2e::Editor;
using e2e::PipeResult;
using e2e::RunOptions;
using e2e::TempFolder;
using e2e::TerminalSession;
using namespace e2e::cellLayout;

// Locales made for these tests with localedef in a folder of their own, found through
// LOCPATH: nothing system-wide, no root.
struct Locales {
    TempFolder folder;
    std::string skipReason;
    Locales() {
        if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
            skipReason = "localedef is not installed";
            return;
        }
        const struct {
            const char* source;
            const char* charmap;
            const char* name;
        } made[] = {
            {"en_US", "UTF-8", "en_US.UTF-8"},   {"en_US", "ISO-8859-1", "en_US.ISO-8859-1"},
            {"ru_RU", "KOI8-R", "ru_RU.KOI8-R"}, {"en_US", "IBM437", "en_US.IBM437"},
            {"ja_JP", "EUC-JP", "ja_JP.EUC-JP"},
        };
        for (const auto& locale : made) {
            const std::string command = std::string("localedef -c -i ") + locale.source + " -f " +
                                        locale.charmap + " " + folder.file(locale.name) +
                                        " >/dev/null 2>&1";
            // With -c, localedef exits with 1 after mere warnings and still makes the locale:
            // what counts is the locale made.
            const int status = std::system(command.c_str());
            struct stat st {};
            if (stat(folder.file(locale.name).c_str(), &st) != 0) {
                skipReason = std::string("localedef cannot make ") + locale.name + " (status " +
                             std::to_string(status) +
                             "; are the locale sources of the locales package installed?)";
                return;
            }
        }
    }
};

const Locales& locales() {
    static const Locales made;
    return made;
}

std::vector<std::string> inLocale(const std::vector<std::string>& variables) {
    std::vector<std::string> environment = {"LOCPATH=" + locales().folder.path};
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
}

// The bytes of a text field in the cell file's fixture: a control byte, the beep, Esc, DEL,
// é and █, then AB.
const std::string FieldBytes =
    "\x01\x07\x1b\x7f\x82\xdb"
    "AB";

std::string charsetCells() {
    std::string cells;
    for (int n = 1; n <= 500; ++n) {
        std::string record = e2e::personRecord(n);
        if (n == 17) putText(record, LastPerson, FieldBytes);
        cells += record;
    }
    return cells;
}
const std::string CharsetCells = charsetCells();

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Control bytes in the output only as line ends, beeps, backspaces and the start of an escape
// sequence: no byte of a field reaches the terminal as a control.
bool controlsOnlyAsTheProgramsOwn(const std::string& output) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        if (byte == 0x7F) return false;
        if (byte >= 32) continue;
        if (byte == '\r' || byte == '\n' || byte == '\a' || byte == '\b') continue;
        if (byte != 0x1B || i + 1 >= output.size()) return false;
        const char next = output[i + 1];
        if (next != '[' && next != '7' && next != '8') return false;
    }
    return true;
}

const std::string UnicodeFrame = "█" + repeated("▀", 43) + "█";

struct CharsetRow {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> locale;  // variables of the locale
    std::string terminal;             // the terminal's character set; empty: UTF-8
    std::string frame;                // the title box's top line as that terminal shows it
    std::string frameBytes;           // its first three characters as bytes on the terminal
    std::string field;                // FieldBytes shown
    std::string typed;                // typed at NEW LAST PERSON?, in UTF-8
    int typedBeeps;                   // the characters of it that code page 437 lacks
    std::string stored;               // the field in the file afterwards (before its blanks)
};

TEST(Charset, TitleBoxCellFieldAndTypedCharactersOnEachTerminal) {
    if (!locales().skipReason.empty()) GTEST_SKIP() << locales().skipReason;
    const std::string utf8FrameBytes = "\xe2\x96\x88\xe2\x96\x80\xe2\x96\x80";
    const CharsetRow utf8 = {"--charset UTF-8",
                             {"--charset", "UTF-8"},
                             {},
                             "",
                             UnicodeFrame,
                             utf8FrameBytes,
                             "☺←⌂é█AB",
                             "é█€",
                             1,
                             "\x82\xdb"};
    const CharsetRow latin1 = {"--charset ISO-8859-1",
                               {"--charset", "ISO-8859-1"},
                               {},
                               "ISO-8859-1",
                               std::string(45, '?'),
                               "???",
                               "???é?AB",
                               "é¤",
                               1,
                               "\x82"};
    const CharsetRow koi8 = {"--charset KOI8-R",
                             {"--charset", "KOI8-R"},
                             {},
                             "KOI8-R",
                             UnicodeFrame,
                             "\x8d\x8b\x8b",
                             "????█AB",
                             "█Ж",
                             1,
                             "\xdb"};
    const CharsetRow cp437 = {"--charset CP437",
                              {"--charset", "CP437"},
                              {},
                              "CP437",
                              UnicodeFrame,
                              "\xdb\xdf\xdf",
                              "???é█AB",
                              "é█",
                              0,
                              "\x82\xdb"};
    std::vector<CharsetRow> rows = {utf8, latin1, koi8, cp437};
    // The same terminals through the locale, and the rules around it.
    const auto byLocale = [](CharsetRow row, const char* what,
                             const std::vector<std::string>& variables) {
        row.what = what;
        row.arguments = {};
        row.locale = variables;
        return row;
    };
    rows.push_back(byLocale(utf8, "LANG=en_US.UTF-8", {"LANG=en_US.UTF-8"}));
    rows.push_back(byLocale(latin1, "LANG=en_US.ISO-8859-1", {"LANG=en_US.ISO-8859-1"}));
    rows.push_back(byLocale(koi8, "LANG=ru_RU.KOI8-R", {"LANG=ru_RU.KOI8-R"}));
    rows.push_back(byLocale(cp437, "LANG=en_US.IBM437", {"LANG=en_US.IBM437"}));
    rows.push_back(byLocale(utf8, "LANG=C", {"LANG=C"}));
    rows.push_back(byLocale(utf8, "no locale variable", {}));
    rows.push_back(
        byLocale(utf8, "LANG=ja_JP.EUC-JP: multi-byte, so UTF-8", {"LANG=ja_JP.EUC-JP"}));
    rows.push_back(byLocale(utf8, "a locale that is not there", {"LANG=xx_XX.ISO-8859-1"}));
    rows.push_back(byLocale(cp437, "LC_ALL before LC_CTYPE before LANG",
                            {"LANG=en_US.UTF-8", "LC_CTYPE=ru_RU.KOI8-R", "LC_ALL=en_US.IBM437"}));
    rows.push_back(
        byLocale(koi8, "LC_CTYPE before LANG", {"LANG=en_US.ISO-8859-1", "LC_CTYPE=ru_RU.KOI8-R"}));
    CharsetRow given = byLocale(cp437, "--charset before the locale", {"LANG=ru_RU.KOI8-R"});
    given.arguments = {"--charset=CP437"};
    rows.push_back(given);
    CharsetRow c = byLocale(utf8, "--charset C", {"LANG=ru_RU.KOI8-R"});
    c.arguments = {"--charset", "C"};
    rows.push_back(c);

    for (const CharsetRow& row : rows) {
        SCOPED_TRACE(row.what);
        RunOptions options;
        options.arguments = row.arguments;
        options.environment = inLocale(row.locale);
        options.terminalCharset = row.terminal;
        Editor editor(CharsetCells, options);
        TerminalSession& term = *editor.term;

        ASSERT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
        EXPECT_EQ(term.line(1), std::string(14, ' ') + row.frame);
        EXPECT_NE(term.output().find(std::string(14, ' ') + row.frameBytes), std::string::npos);
        e2e::reachMenu(term, "1");
        answer(term, "2", "ENTER THE CELL BLOCK");
        const int bellsBefore = term.bells();
        answer(term, "17", "EDIT WHICH FIELD");
        EXPECT_NE(term.screenText().find("        1.   LAST PERSON HERE: " + row.field + "\n"),
                  std::string::npos)
            << term.screenText();
        EXPECT_EQ(term.bells(), bellsBefore + 1);  // byte 7 of the field beeps

        answer(term, "1", "NEW LAST PERSON?");
        const int bellsAtPrompt = term.bells();
        ASSERT_TRUE(term.typeText(row.typed));
        term.type("\r");
        ASSERT_TRUE(term.waitForPrompt([&] {
            return term.screenText().find("DO YOU WISH TO EDIT MORE") != std::string::npos;
        })) << term.screenText();
        EXPECT_EQ(term.bells(), bellsAtPrompt + row.typedBeeps);
        answer(term, "N", "ZELK MAINTENANCE MENU");
        term.typeLine("3");
        EXPECT_EQ(term.waitExit(), 0);
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), editor.originalWith(17, [&](std::string& r) {
            putText(r, LastPerson, row.stored);
        }));
        EXPECT_TRUE(controlsOnlyAsTheProgramsOwn(term.output()));
        if (!row.terminal.empty()) {
            // Nothing of UTF-8 reached a terminal that does not speak it.
            EXPECT_EQ(term.output().find(utf8FrameBytes), std::string::npos);
        }
    }
}

// The line on standard error for a command line that `program` refuses.
std::string refusal(const std::string& program, const std::string& report) {
    return program + ": " + report + "; try '" + program + " --help'\n";
}

// The character set named on the command line must be one that the programs can use.
TEST(Charset, NamesThatCannotBeUsedAreRefusedWithExitTwo) {
    const struct {
        std::vector<std::string> arguments;
        std::string report;  // after "<program>: "
    } rows[] = {
        {{"--charset"}, "'--charset' needs the name of a character set"},
        {{"--charset="}, "'--charset' needs the name of a character set"},
        {{"--charset", ""}, "'--charset' needs the name of a character set"},
        {{"--charset", "NO-SUCH-SET"}, "unknown character set 'NO-SUCH-SET'"},
        {{"--charset=x\x1b[2J"}, "unknown character set 'x\\x1b[2J'"},
        {{"--charset=CP437//TRANSLIT"}, "unknown character set 'CP437//TRANSLIT'"},
        {{"--chars", "CP437"}, "unknown argument '--chars'"},
        {{"--charset", "EUC-JP"},
         "character set 'EUC-JP' has more than one byte a character and is not UTF-8"},
        {{"--charset", "UTF-16"},
         "character set 'UTF-16' has more than one byte a character and is not UTF-8"},
        {{"--charset", "CP437", "--charset", "CP437"}, "unexpected second argument '--charset'"},
        {{"--charset", "CP437", "--help"}, "unexpected second argument '--help'"},
        {{"--version", "--charset", "CP437"}, "unexpected second argument '--charset'"},
        {{"--charset", "CP437", "x"}, "unknown argument 'x'"},
        {{"--charset", "NO-SUCH-SET", "--help"}, "unexpected second argument '--help'"},
    };
    for (const std::string& program : {e2e::zelkonPath(), e2e::zelkfixPath()}) {
        const std::string name = program.substr(program.rfind('/') + 1);
        for (const auto& row : rows) {
            SCOPED_TRACE(name + " " + row.report);
            TempFolder folder;
            folder.write("ZELK.DAT", CharsetCells);
            RunOptions options;
            options.arguments = row.arguments;
            const PipeResult r = e2e::runPiped(program, folder.path, "3\n5\n", options);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, refusal(name, row.report));
            EXPECT_EQ(folder.names(), std::vector<std::string>{"ZELK.DAT"});
            EXPECT_EQ(folder.read("ZELK.DAT"), CharsetCells);
        }
    }
    // Beside --check, a second --charset or another option is refused all the same.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--check", "--charset", "CP437", "--charset", "UTF-8"},
             {"--charset", "CP437", "--check", "--check"},
             {"--check", "--charset", "EUC-JP"}}) {
        SCOPED_TRACE(arguments.back());
        TempFolder folder;
        RunOptions options;
        options.arguments = arguments;
        const PipeResult r = e2e::runPiped(e2e::zelkfixPath(), folder.path, "", options);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(folder.names().empty());
    }
}

// zelkfix --check shows text from the files in the character set named beside it.
TEST(Charset, FolderCheckReportInTheCharacterSetGivenBesideIt) {
    const struct {
        std::vector<std::string> arguments;
        std::string shown;  // the news file's first line in the report
    } rows[] = {
        {{"--check"}, "\"CAFé ☺\""},
        {{"--check", "--charset", "CP437"}, "\"CAF\x82 ?\""},
        {{"--charset=ISO-8859-1", "--check"}, "\"CAF\xe9 ?\""},
        {{"--charset", "UTF-8", "--check"}, "\"CAFé ☺\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.back());
        TempFolder folder;
        folder.write("ZELK.TXT", "\"CAF\x82 \x01\"\r\n");
        RunOptions options;
        options.arguments = row.arguments;
        const PipeResult r = e2e::runPiped(e2e::zelkfixPath(), folder.path, "", options);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.out.find("its first line: \"" + row.shown + "\")"), std::string::npos) << r.out;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"ZELK.TXT"});
    }
}

// Scripts read and write UTF-8 whatever the locale, unless --charset names the character set.
TEST(Charset, RedirectedInputAndOutputStayUtf8UnlessCharsetIsGiven) {
    if (!locales().skipReason.empty()) GTEST_SKIP() << locales().skipReason;
    const std::string toField = "\n1\n\n1\n2\n17\n1\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> locale;
        std::string answer;      // typed at NEW LAST PERSON?
        std::string stored;      // in the file
        std::string echoed;      // the answer in the transcript
        std::string frameBytes;  // the title box's first characters in the transcript
        std::string field;       // FieldBytes in the transcript
    } rows[] = {
        {"UTF-8 in a Latin-1 locale",
         {},
         {"LANG=en_US.ISO-8859-1"},
         "\xc3\xa9\xe2\x82\xac\xe2\x96\x88",  // é € █: € has no code page 437 byte
         "\x82\xdb",
         "é█",
         "\xe2\x96\x88\xe2\x96\x80\xe2\x96\x80",
         "☺←⌂é█AB"},
        {"--charset CP437",
         {"--charset", "CP437"},
         {"LANG=en_US.UTF-8"},
         "\x82\xdb",
         "\x82\xdb",
         "\x82\xdb",
         "\xdb\xdf\xdf",
         "???\x82\xdb"
         "AB"},
        {"--charset ISO-8859-1",
         {"--charset", "ISO-8859-1"},
         {},
         "\xe9\xa4",  // é ¤
         "\x82",
         "\xe9",
         "???",
         "???\xe9?AB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        folder.write("ZELK.DAT", CharsetCells);
        RunOptions options;
        options.arguments = row.arguments;
        options.environment = inLocale(row.locale);
        const PipeResult r = e2e::runPiped(e2e::zelkonPath(), folder.path,
                                           toField + row.answer + "\nN\n3\n", options);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find(std::string(14, ' ') + row.frameBytes), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("LAST PERSON HERE: " + row.field), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("NEW LAST PERSON? " + row.echoed + "\n"), std::string::npos) << r.out;
        std::string record = e2e::personRecord(17);
        putText(record, LastPerson, row.stored);
        EXPECT_EQ(folder.read("ZELK.DAT"), e2e::withRecord(CharsetCells, 17, record));
        EXPECT_TRUE(controlsOnlyAsTheProgramsOwn(r.out));
    }
}

// ---- terminals that take no escape sequences ----

bool cooked(const termios& t) {
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_oflag & OPOST);
}

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(UnsupportedTerminal, NoEscapeSequenceAndAnswersReadAsTypedLines) {
    for (const std::string term :
         {"TERM=dumb", "TERM=cons25", "TERM=emacs", "TERM=DUMB", "TERM", "TERM="}) {
        SCOPED_TRACE(term);
        RunOptions options;
        options.environment = {term};
        Editor editor(CharsetCells, options);
        TerminalSession& s = *editor.term;
        // Waits for `text` after what was waited for before, with the program waiting for input.
        std::size_t seen = 0;
        const auto shows = [&](const std::string& text) {
            if (!s.waitForPrompt([&] { return s.output().find(text, seen) != std::string::npos; }))
                return false;
            seen = s.output().find(text, seen) + text.size();
            return true;
        };
        ASSERT_TRUE(shows("PRESS <ENTER> TO CONTINUE!? ")) << s.output();
        // The terminal stays in its own mode, which echoes what is typed.
        EXPECT_TRUE(cooked(s.terminalSettings()));
        s.typeLine("");
        ASSERT_TRUE(shows("==>")) << s.output();
        s.typeLine("1,2");
        ASSERT_TRUE(shows("Redo from start")) << s.output();
        ASSERT_TRUE(shows("==>")) << s.output();
        // A character that code page 437 lacks is left out of the line, with a beep.
        const int bellsBefore = s.bells();
        s.typeLine("1\xe2\x82\xac");
        ASSERT_TRUE(shows("<PRESS ENTER TO CONTINUE>")) << s.output();
        EXPECT_EQ(s.bells(), bellsBefore + 1);
        s.typeLine("");
        ASSERT_TRUE(shows("==>? ")) << s.output();
        s.typeLine("1");
        ASSERT_TRUE(shows("=> ")) << s.output();
        s.typeLine("1");
        ASSERT_TRUE(shows("(1 TO 500)")) << s.output();
        const int bells = s.bells();
        s.typeLine("17");
        ASSERT_TRUE(shows("CELL BLOCK NUMBER :  17")) << s.output();
        ASSERT_TRUE(shows("<PRESS ENTER TO CONTINUE>")) << s.output();
        EXPECT_EQ(s.bells(), bells + 1);  // the beep is still sent
        s.typeLine("");
        ASSERT_TRUE(shows(" ==> ? ")) << s.output();
        s.typeLine("0");
        ASSERT_TRUE(shows("=> ")) << s.output();
        s.typeLine("3");
        EXPECT_EQ(s.waitExit(), 0);
        const std::string& out = s.output();
        EXPECT_EQ(out.find('\x1b'), std::string::npos);
        // Each answer once: the terminal's echo, none of the program's.
        EXPECT_EQ(count(out, "1,2"), 1u);
        // The field's glyphs, the lines unwrapped.
        EXPECT_NE(out.find("        1.   LAST PERSON HERE: ☺\a←⌂é█AB"), std::string::npos);
        EXPECT_TRUE(cooked(s.terminalSettings()));
        EXPECT_EQ(editor.folder.read("ZELK.DAT"), CharsetCells);
    }
}

TEST(UnsupportedTerminal, FatalReportWithoutTheKeyWait) {
    RunOptions options;
    options.environment = {"TERM=dumb"};
    TempFolder folder;  // no TAVOX.DAT: the player editor fails
    TerminalSession s(e2e::zelkonPath(), folder.path, options);
    ASSERT_TRUE(s.waitForPrompt(
        [&] { return s.output().find("PRESS <ENTER> TO CONTINUE!? ") != std::string::npos; }));
    s.typeLine("");
    ASSERT_TRUE(s.waitForPrompt([&] { return s.output().find("==>") != std::string::npos; }));
    s.typeLine("2");
    EXPECT_EQ(s.waitExit(), 255);
    // The terminal's own line mode ends each line with CR LF; the line on standard error that
    // names the file comes last.
    EXPECT_TRUE(std::regex_search(
        s.output(), std::regex("\r\nFile not found in module ZELKON   at address "
                               "[0-9A-F]{4}:[0-9A-F]{4}\r\nzelkon: TAVOX.DAT: No such file or "
                               "directory \\(no file was changed\\)\r\n$")))
        << s.output();
    EXPECT_EQ(s.output().find("Hit any key"), std::string::npos);
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos);
}

// ---- NO_COLOR ----

TEST(NoColor, NoColourSequenceWhenSetAndNotEmpty) {
    const std::regex sgr("\x1b\\[[0-9;]*m");
    const struct {
        std::string variable;
        bool colours;
    } rows[] = {
        {"NO_COLOR=1", false}, {"NO_COLOR=no", false}, {"NO_COLOR=", true}, {"NO_COLOR", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variable);
        TempFolder folder;
        RunOptions options;
        options.environment = {row.variable};
        TerminalSession s(e2e::zelkonPath(), folder.path, options);
        ASSERT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!")) << s.screenText();
        answer(s, "", "3. EXIT");
        s.type("ab\x03");  // an interruption, which restores the terminal
        ASSERT_TRUE(s.waitForText("Hit any key to return to system")) << s.screenText();
        s.type("q");
        EXPECT_EQ(s.waitExit(), 0);
        EXPECT_EQ(std::regex_search(s.output(), sgr), row.colours);
        // Everything else as before: the screen cleared and drawn, the cursor placed.
        EXPECT_NE(s.output().find("\x1b[H\x1b[2J"), std::string::npos);
        EXPECT_EQ(s.line(11), "                           3. EXIT");
        EXPECT_EQ(s.foreground(11, 27), row.colours ? e2e::LightCyan : e2e::Default);
    }
}

// ---- narrow terminals ----

// The cell view of the cell editor's fixture cell 3, whose text fields are filled up with blanks
// and zero bytes, on a terminal `columns` wide: the screen's lines and the cursor once the pause
// after the view waits. The title box is checked on the way.
struct ViewScreen {
    std::vector<std::string> lines;
    int cursorRow = -1;
    int cursorColumn = -1;
};

ViewScreen cellViewOn(int columns) {
    std::string cells;
    for (int n = 1; n <= 500; ++n) cells += n == 3 ? e2e::fullCellRecord() : e2e::personRecord(n);
    RunOptions options;
    options.columns = columns;
    Editor editor(cells, options);
    TerminalSession& term = *editor.term;
    ViewScreen view;
    EXPECT_TRUE(term.waitForText("PRESS <ENTER> TO CONTINUE!")) << term.screenText();
    EXPECT_EQ(term.line(1), std::string(14, ' ') + UnicodeFrame);  // the title box fits
    EXPECT_EQ(term.line(2), std::string(14, ' ') + "█" + std::string(43, ' ') + "█");
    e2e::reachMenu(term, "1");
    answer(term, "1", "ENTER THE CELL BLOCK");
    answer(term, "3", "<PRESS ENTER TO CONTINUE>");
    view = {term.lines(), term.cursorRow(), term.cursorColumn()};
    term.typeLine("");
    EXPECT_TRUE(term.waitForPrompt([&] {
        return term.screenText().find("(1 TO 500)") != std::string::npos;
    })) << term.screenText();
    term.typeLine("0");
    answer(term, "9", "1. ZELK CELL EDITOR");
    term.typeLine("3");
    EXPECT_EQ(term.waitExit(), 0);
    return view;
}

// Fields filled up with blanks to past the terminal's width: the blanks that would begin a
// new row are not sent, so the view's lines stand as on 80 columns, with no empty row between.
TEST(NarrowTerminal, LinesFilledWithBlanksBeginNoEmptyRow) {
    const ViewScreen wide = cellViewOn(80);
    ASSERT_EQ(wide.lines.size(), 25u);
    ASSERT_EQ(wide.lines[4], "        CELL # 3");
    ASSERT_EQ(wide.lines[23], "                <PRESS ENTER TO CONTINUE>");
    for (const int columns : {60, 70}) {
        SCOPED_TRACE(columns);
        const ViewScreen narrow = cellViewOn(columns);
        EXPECT_EQ(narrow.lines, wide.lines);
        EXPECT_EQ(narrow.cursorRow, wide.cursorRow);
        EXPECT_EQ(narrow.cursorColumn, wide.cursorColumn);
    }
}

const std::string MenuPrompt = "                           ==>";  // 30 columns

// zelkon at its main menu prompt; the prompt's row.
int atMenuPrompt(TerminalSession& s) {
    EXPECT_TRUE(s.waitForText("PRESS <ENTER> TO CONTINUE!?")) << s.screenText();
    s.typeLine("");
    EXPECT_TRUE(s.waitForPrompt([&] { return s.line(s.cursorRow()) == MenuPrompt; }))
        << s.screenText();
    return s.cursorRow();
}

// The answer shown from the prompt's row `top` in rows of `columns`, nothing of it as it was
// drawn before left below it, and the cursor at `cursor`.
bool answerShown(const TerminalSession& s, int top, int columns, const std::string& answer,
                 std::size_t cursor) {
    const std::string all = MenuPrompt + answer;
    const auto width = static_cast<std::size_t>(columns);
    for (std::size_t r = 0; r * width < all.size() + 1; ++r) {
        std::string row = all.substr(std::min(all.size(), r * width), width);
        row.erase(row.find_last_not_of(' ') + 1);
        if (s.line(top + static_cast<int>(r)) != row) return false;
    }
    if (s.line(top + static_cast<int>(all.size() / width) + 1) != "") return false;
    const int position = 30 + static_cast<int>(cursor);
    return s.cursorRow() == top + position / columns && s.cursorColumn() == position % columns;
}

// The terminal made narrower and wider while an answer is being edited: the answer is drawn
// again from its first row in the new width, and editing goes on there.
TEST(NarrowTerminal, WidthChangedInTheMiddleOfAnAnswer) {
    TempFolder folder;
    TerminalSession s(e2e::zelkonPath(), folder.path);
    const int top = atMenuPrompt(s);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    s.type(text);
    ASSERT_TRUE(s.waitUntil([&] { return answerShown(s, top, 80, text, 100); })) << s.screenText();
    const struct {
        int columns;
        std::string keys;  // typed after the change
        std::string answer;
        std::size_t cursor;
    } steps[] = {
        {60, "", text, 100},
        // Home, Ins, xyz, End, two Backspaces.
        {60, "\x1b[H\x1b[2~xyz\x1b[F\x7f\x7f", "xyz" + text.substr(0, 98), 101},
        {70, "\x1b[H\x1b[C\x1b[3~", "xz" + text.substr(0, 98), 1},
        {80, "Q", "xQ" + text.substr(0, 98), 2},
        {70, "", "xQ" + text.substr(0, 98), 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.columns) + " columns, then " +
                     testing::PrintToString(step.keys));
        s.resize(step.columns, 25);
        s.type(step.keys);
        ASSERT_TRUE(s.waitUntil([&] {
            return answerShown(s, top, step.columns, step.answer, step.cursor);
        })) << s.screenText()
            << "\ncursor " << s.cursorRow() << "," << s.cursorColumn();
    }
    // A word is no menu choice: the menu again, then the end.
    const std::size_t clears = s.clears();
    s.type("\r");
    ASSERT_TRUE(s.waitForPrompt([&] { return s.clears() > clears; })) << s.screenText();
    s.typeLine("3");
    EXPECT_EQ(s.waitExit(), 0);
}

// The terminal resized the moment it shows what the program wrote, while the program is still
// on its way from that write to the wait for the next key (descheduled after the write, or
// before the wait once it has looked for a new size): the answer is drawn again for the new
// width with no other key.
TEST(NarrowTerminal, WidthChangedRightAfterTheEcho) {
    const struct {
        const char* name;
        const char* library;
        const char* lag;
    } cases[] = {
        {"every write late", WRITE_LAG_PATH, "ZELK_TEST_TERMINAL_LAG_MS=20"},
        {"every wait for a key late", INPUT_LAG_PATH, "ZELK_TEST_INPUT_LAG_MS=300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        RunOptions options;
        options.environment = e2e::preloading(c.library, {c.lag});
        TerminalSession s(e2e::zelkonPath(), folder.path, options);
        const int top = atMenuPrompt(s);
        ASSERT_FALSE(::testing::Test::HasFailure());
        const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";  // past column 60
        s.type(text);
        ASSERT_TRUE(s.waitUntil([&] { return answerShown(s, top, 80, text, 36); }))
            << s.screenText();
        // Each resize follows the echo or the answer drawn again at once.
        for (const int columns : {60, 70, 80}) {
            SCOPED_TRACE(std::to_string(columns) + " columns");
            s.resize(columns, 25);
            ASSERT_TRUE(s.waitUntil([&] { return answerShown(s, top, columns, text, 36); }))
                << s.screenText() << "\ncursor " << s.cursorRow() << "," << s.cursorColumn();
        }
    }
}

}  // namespace
