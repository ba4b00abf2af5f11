// The whole deletion on arbitrary roster bytes, while the game writes to the roster.
//
// An input is the roster as the editor reads it and, after a line "#game" (GameLine), what the
// game does to the file while the deletion runs (scriptOf). Two things are checked against a
// model made of plain parts only (expectedDeletion): the field reading of the text files
// (openForReading, readField, atEnd), their quoted record form (appendQuotedRecord), and the
// rules of the roster and of the running game spelled out below.
//
// First, for every entry number, the new roster that the player editor would write
// (rosterRewrite), or its refusal: bytes and refusals must be the same; nothing may throw.
//   - a roster that ends inside an entry is read by neither (readRoster's "Input past end of
//     file"), and both keep the same whole entries before it;
//   - the fields of every entry are those that the text files' reading finds one by one (the
//     roster's reader finds the plain form a whole entry at a time, by other means);
//   - a double quote in a field refuses every deletion, naming the first such entry;
//   - a byte other than 26 or 0 after the first byte 26 refuses every deletion, with the
//     mark's offset and the number of bytes after it;
//   - otherwise the new roster is every other entry, in order, in the quoted record form (the
//     roster's writer copies entries of the plain form without writing their fields one by
//     one), and the roster worked out from it without reading it (rewrittenRoster) is the
//     roster that reading those bytes gives.
//
// Then one deletion made as the editor makes it (deleteAsTheEditorDoes), on a roster file in a
// private folder, with the game acting on that file at the moments its script names, from
// after the listing to right after the rename (the game holds the roster open and appends to
// the end of what it opened, so after the rename to the old file). Its result must be the
// model's, with no temporary file left and no backup that is the live file:
//   - whole lines appended to a roster that ends with a line end (or is empty) are carried
//     over: the file is the new roster followed by exactly those lines, in order; a line the
//     game writes in two writes is waited for and carried whole, never in part;
//   - any other change (lines appended to a roster whose last line has no line end, bytes of
//     the roster as read rewritten, the file cut, a new file put in its place) refuses the
//     deletion, found at the check after Y when made before it: the file is then as the game
//     left it;
//   - the rewrite's own refusals (a double quote, bytes after the end mark) come after the
//     check after Y and before the later looks, and leave the file as the game left it too.
// The game's line written in two writes is finished by the target when the deletion waits for
// it (the wait's sleep, poll without descriptors, is where the second write is made): the
// wait is then seen in a few microseconds, and a wait with no line being written is a fault.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/beside.h"
#include "common/files/roster.h"
#include "common/files/text_file.h"
#include "fuzz/scratch_folder.h"

namespace {

using Fields = std::array<std::string, 11>;
using Refusal = zelk::RosterRewrite::Refusal;

void check(bool condition) {
    if (!condition) std::abort();
}

// The same, naming what failed.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "deletion with the game: %s\n", what);
    std::abort();
}

[[noreturn]] void giveUp(const char* what) {
    std::perror(what);
    std::abort();
}

// ---- the game's script ----

// The line that ends the roster's bytes in an input; what follows is the game's script.
constexpr std::string_view GameLine = "\n#game\n";
// The other names the deletion may leave beside the roster.
constexpr const char* BackupName = "TAVOX.DAT.bak";
constexpr const char* SecondLink = "TAVOX.LNK";
constexpr const char* GamesNewFile = "TAVOX.DAT.game";

// When the game acts, in the order of the deletion's steps.
enum class Moment : std::uint8_t {
    AfterTheListing,      // before the check after Y
    AfterTheCheck,        // before the writer opens the roster
    BeforeTheClose,       // the new roster written to the writer, not yet put in place
    AsTheBackupIsPlaced,  // under the lock, after the last look: before the rename, or the
                          // write in place
    BeforeTheRename,      // right before the new roster takes the name
    AfterTheRename,       // right after it (the game writes to the old file it holds open)
    AfterTheDeletion,     // whatever the deletion did not reach
};
constexpr unsigned Moments = 6;  // those a script names

enum class Act : std::uint8_t {
    Append,             // whole lines at the end, in one write
    AppendInTwoWrites,  // the same, the first write ending inside the last line
    Overwrite,          // bytes written over the roster as read, from `at`
    Cut,                // the file cut to `at` bytes, fewer than the roster as read
    Replace,            // a new file renamed over the name: the file's bytes, then `bytes`
};

struct GameAct {
    Moment when = Moment::AfterTheListing;
    Act what = Act::Append;
    std::size_t at = 0;  // Overwrite, Cut; AppendInTwoWrites: the first write's length
    std::string bytes;
};

struct GameScript {
    bool hardLinked = false;      // the roster has a second name: it is rewritten in place
    bool previousBackup = false;  // a backup of an earlier run is there
    std::uint8_t choice = 0;      // the entry deleted: 1 + choice % count
    std::vector<GameAct> acts;    // by moment; all appends but perhaps the last
};

// The script after GameLine: a byte of flags (1: hard-linked, 2: a previous backup), the
// choice, then acts of five bytes and their bytes: the kind ('t' two writes, 'o' overwrite,
// 'c' cut, 'r' replace, anything else an append), the moment ('0' to '5'), two bytes of an
// argument (low first), the length of the bytes. Appended lines are given their line end when
// they lack it; an overwrite changes at least its first byte; the game's last act is its first
// that is not an append.
GameScript scriptOf(std::string_view script, std::string_view roster) {
    GameScript game;
    const auto byte = [&](std::size_t i) {
        return i < script.size() ? static_cast<std::uint8_t>(script[i]) : std::uint8_t{0};
    };
    game.hardLinked = (byte(0) & 1) != 0;
    game.previousBackup = (byte(0) & 2) != 0;
    game.choice = byte(1);
    for (std::size_t i = 2; i < script.size();) {
        GameAct act;
        const char kind = script[i];
        act.when = static_cast<Moment>(static_cast<std::uint8_t>(byte(i + 1) - '0') % Moments);
        // In place there is no rename: the game acts as the backup is placed.
        if (game.hardLinked && act.when > Moment::AsTheBackupIsPlaced)
            act.when = Moment::AsTheBackupIsPlaced;
        const std::size_t argument = byte(i + 2) | std::size_t{byte(i + 3)} << 8;
        const std::size_t length = byte(i + 4);
        act.bytes = script.substr(std::min(i + 5, script.size()), length);
        i += 5 + length;
        if (kind == 'o' || kind == 'c') {
            if (roster.empty()) continue;
            act.what = kind == 'o' ? Act::Overwrite : Act::Cut;
            act.at = argument % roster.size();
            if (act.bytes.empty()) act.bytes = roster.substr(act.at, 1);
            if (act.bytes[0] == roster[act.at]) act.bytes[0] ^= 1;
        } else if (kind == 'r') {
            act.what = Act::Replace;
            // A new file the game makes takes the name before the editor puts its own there.
            act.when = std::min(act.when, Moment::BeforeTheClose);
        } else {
            if (!act.bytes.ends_with("\r\n")) act.bytes += "\r\n";
            act.what = kind == 't' ? Act::AppendInTwoWrites : Act::Append;
            act.at = 1 + argument % (act.bytes.size() - 1);
            if (act.bytes.substr(0, act.at).ends_with("\r\n")) --act.at;
        }
        game.acts.push_back(act);
    }
    std::stable_sort(game.acts.begin(), game.acts.end(),
                     [](const GameAct& a, const GameAct& b) { return a.when < b.when; });
    const auto last = std::find_if(game.acts.begin(), game.acts.end(), [](const GameAct& act) {
        return act.what != Act::Append && act.what != Act::AppendInTwoWrites;
    });
    if (last != game.acts.end()) game.acts.erase(last + 1, game.acts.end());
    return game;
}

// ---- the model ----

// The roster as the text files' reading gives it: whole entries of eleven fields, and whether
// the data ended inside one (where readField would stop the program: only spaces left).
struct ModelRoster {
    std::vector<Fields> entries;
    bool complete = true;
};

ModelRoster readModel() {
    ModelRoster model;
    zelk::TextReader file;
    check(!zelk::openForReading(file, zelk::RosterFileName), "the model's read failed");
    while (!zelk::atEnd(file)) {
        Fields fields;
        for (std::string& field : fields) {
            if (file.data.find_first_not_of(' ', file.position) == std::string::npos) {
                model.complete = false;
                return model;
            }
            check(!zelk::readField(file, field), "the model's field read failed");
        }
        model.entries.push_back(fields);
    }
    return model;
}

// What a deletion of entry `deleted` must give: a refusal (with what it names), or bytes.
struct Expected {
    bool changed = false;  // refused: the file changed in another way than by whole lines
    Refusal refusal = Refusal::None;
    std::size_t quotedEntry = 0;
    std::size_t markOffset = 0;
    std::size_t afterMark = 0;
    std::string bytes;      // the rewrite's bytes (none for a refusal)
    std::string fileAfter;  // the roster file once the deletion and the game are done
};

// The deletion of entry `deleted` from the roster `file` (read as `model`), while the game
// acts on the file (`game`; none: the rewrite alone).
Expected expectedDeletion(const ModelRoster& model, std::string_view file, std::size_t deleted,
                          std::span<const GameAct> game) {
    Expected expected;
    // The file as the game leaves it; the whole lines it appended; its changes of another kind,
    // and those the check after Y sees.
    std::string left(file);
    std::string lines;
    bool changed = false;
    bool changedBeforeY = false;
    const bool endsAtALine = file.empty() || file.ends_with("\r\n");
    for (const GameAct& act : game) {
        bool change = true;
        switch (act.what) {
            case Act::Append:
            case Act::AppendInTwoWrites:
                left += act.bytes;
                lines += act.bytes;
                change = !endsAtALine;
                break;
            case Act::Overwrite:
                left.replace(act.at, std::min(act.bytes.size(), left.size() - act.at), act.bytes);
                break;
            case Act::Cut:
                left.resize(act.at);
                break;
            case Act::Replace:
                left += act.bytes;
                break;
        }
        changed = changed || change;
        changedBeforeY = changedBeforeY || (change && act.when == Moment::AfterTheListing);
    }
    expected.fileAfter = left;
    if (changedBeforeY) {
        expected.changed = true;
        return expected;
    }
    for (std::size_t k = 1; k <= model.entries.size(); ++k) {
        for (const std::string& field : model.entries[k - 1]) {
            if (field.find('"') != std::string::npos) {
                expected.refusal = Refusal::DoubleQuote;
                expected.quotedEntry = k;
                return expected;
            }
        }
    }
    if (const std::size_t mark = file.find('\x1a'); mark != std::string_view::npos) {
        const std::string_view after = file.substr(mark + 1);
        if (after.find_first_not_of(std::string_view("\x1a\0", 2)) != std::string_view::npos) {
            expected.refusal = Refusal::BytesAfterEndMark;
            expected.markOffset = mark;
            expected.afterMark = after.size();
            return expected;
        }
    }
    if (changed) {
        expected.changed = true;
        return expected;
    }
    for (std::size_t k = 1; k <= model.entries.size(); ++k)
        if (k != deleted) zelk::appendQuotedRecord(expected.bytes, model.entries[k - 1]);
    expected.fileAfter = expected.bytes + lines;
    return expected;
}

// ---- the game at work ----

struct Game {
    std::vector<GameAct> acts;
    std::size_t next = 0;   // the first act not yet done
    int fd = -1;            // the roster, opened before the deletion read it
    std::string rest;       // the second write of a line being written
    bool renaming = false;  // the game's own rename of a new file
};

// The game of the deletion now running, for the hooks below.
Game* runningGame = nullptr;

void writeAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) giveUp("pwrite");
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
}

off_t sizeOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) giveUp("fstat");
    return info.st_size;
}

std::string bytesOf(int fd) {
    std::string bytes(static_cast<std::size_t>(sizeOf(fd)), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        giveUp("pread");
    return bytes;
}

// The game's second write of the line it is writing.
void finishLine(Game& game) {
    if (game.rest.empty()) return;
    writeAt(game.fd, game.rest, sizeOf(game.fd));
    game.rest.clear();
}

// Plays the acts up to `moment` not yet played, each line begun finished before the next act.
void actUpTo(Game& game, Moment moment) {
    const int err = errno;
    while (game.next < game.acts.size() && game.acts[game.next].when <= moment) {
        finishLine(game);
        const GameAct& act = game.acts[game.next++];
        switch (act.what) {
            case Act::Append:
                writeAt(game.fd, act.bytes, sizeOf(game.fd));
                break;
            case Act::AppendInTwoWrites:
                writeAt(game.fd, std::string_view(act.bytes).substr(0, act.at), sizeOf(game.fd));
                game.rest = act.bytes.substr(act.at);
                break;
            case Act::Overwrite:
                writeAt(game.fd, act.bytes, static_cast<off_t>(act.at));
                break;
            case Act::Cut:
                if (::ftruncate(game.fd, static_cast<off_t>(act.at)) != 0) giveUp("ftruncate");
                break;
            case Act::Replace: {
                const int made = ::open(GamesNewFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
                if (made < 0) giveUp("open");
                writeAt(made, bytesOf(game.fd) + act.bytes, 0);
                ::close(made);
                game.renaming = true;
                if (::rename(GamesNewFile, zelk::RosterFileName) != 0) giveUp("rename");
                game.renaming = false;
                break;
            }
        }
    }
    if (moment == Moment::AfterTheDeletion) finishLine(game);
    errno = err;
}

}  // namespace

// The renames of the deletion are where the game acts inside the close: as the backup takes
// its name, and right before and after the new roster takes the roster's.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    using Rename = int (*)(int, const char*, int, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat"));
    Game* game = runningGame;
    if (game == nullptr || game->renaming) return real(fromFolder, from, toFolder, to);
    const std::string_view name(to);
    if (name == zelk::RosterFileName) actUpTo(*game, Moment::BeforeTheRename);
    const int result = real(fromFolder, from, toFolder, to);
    if (name == zelk::RosterFileName) actUpTo(*game, Moment::AfterTheRename);
    if (name == BackupName) actUpTo(*game, Moment::AsTheBackupIsPlaced);
    return result;
}

// A sleep while the deletion waits for a line being written: the game writes the rest of it.
// A wait with no line being written would be a second lost for nothing: a fault.
extern "C" int poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const auto real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    Game* game = runningGame;
    if (count == 0 && game != nullptr) {
        if (game->rest.empty()) {
            std::fputs("the deletion waits, and the game writes no line\n", stderr);
            std::abort();
        }
        finishLine(*game);
        return 0;
    }
    return real(fds, count, timeoutMs);
}

namespace {

// ---- the deletion as the editor makes it (the files layer's calls, all here) ----

struct Run {
    bool rewritten = false;
    bool changed = false;  // refused: the roster changed meanwhile
    Refusal refusal = Refusal::None;
    zelk::Roster roster;       // as read
    zelk::ByteBuffer written;  // rewritten: what the close gave back
};

// The player deletion from its list to the new roster in place, with the game acting between
// the steps and, through the hooks above, inside the close.
Run deleteAsTheEditorDoes(std::size_t chosen, Game& game) {
    Run run;
    check(!zelk::readRoster(run.roster), "the roster was not read");
    zelk::FileRun files;  // each input is a run of its own
    actUpTo(game, Moment::AfterTheListing);
    bool holds = false;
    check(!zelk::readRosterAndCompare(run.roster.file, holds), "the roster was not read again");
    if (!holds) {
        run.changed = true;
        return run;
    }
    zelk::RosterRewrite rewrite = zelk::rosterRewrite(run.roster, chosen);
    if (rewrite.refusal != Refusal::None) {
        run.refusal = rewrite.refusal;
        return run;
    }
    actUpTo(game, Moment::AfterTheCheck);
    zelk::RosterWriter writer;
    const zelk::RewriteResult opened = zelk::RosterOutput::openFor(writer, run.roster, files);
    check(opened.outcome != zelk::RewriteOutcome::Failed, "the roster was not opened");
    if (opened.outcome != zelk::RewriteOutcome::Done) {
        run.changed = true;
        return run;
    }
    zelk::RosterOutput::writeRewrite(writer, rewrite);
    actUpTo(game, Moment::BeforeTheClose);
    const zelk::RewriteOutcome put = zelk::RosterOutput::close(writer, &run.written).outcome;
    check(put != zelk::RewriteOutcome::Failed, "the rewrite failed");
    check(put != zelk::RewriteOutcome::InUse, "the lock was held elsewhere");
    run.rewritten = put == zelk::RewriteOutcome::Done;
    run.changed = !run.rewritten;
    return run;
}

// The roster the editor goes on with after its rewrite (the file as it is now read whole).
zelk::Roster rosterAfterTheDeletion(Run& run, std::size_t chosen) {
    check(!zelk::readRosterAfterRewrite(run.roster, chosen, std::move(run.written)),
          "the roster was not read after the rewrite");
    return std::move(run.roster);
}

// ---- the checks ----

Fields fieldsOf(const zelk::PlayerEntry& entry) {
    Fields fields;
    fields[0] = entry.playerName;
    fields[1] = entry.lastPlayed;
    for (std::size_t i = 0; i < entry.carried.size(); ++i) fields[2 + i] = entry.carried[i];
    fields[10] = entry.realName;
    return fields;
}

std::vector<Fields> entriesOf(const zelk::Roster& roster) {
    std::vector<Fields> entries;
    for (std::size_t k = 1; k <= roster.count(); ++k)
        entries.push_back(fieldsOf(zelk::entryAt(roster, k)));
    return entries;
}

// The bytes of a file of the folder; nothing when it is missing.
std::optional<std::string> contentsOf(const char* name) {
    const int fd = ::open(name, O_RDONLY);
    if (fd < 0 && errno == ENOENT) return std::nullopt;
    if (fd < 0) giveUp("open");
    std::string bytes = bytesOf(fd);
    ::close(fd);
    return bytes;
}

void removeIfThere(const char* name) {
    if (::unlink(name) != 0 && errno != ENOENT) giveUp("unlink");
}

// The names in the current folder.
std::vector<std::string> namesHere() {
    std::vector<std::string> names;
    DIR* folder = ::opendir(".");
    if (folder == nullptr) giveUp("opendir");
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
}

constexpr std::string_view PreviousBackup = "\"AN\",\"EARLIER\",\"RUN\"\r\n";

// One deletion of the roster `file` (read as `model`) while the game plays `script`.
void checkTheDeletion(const ModelRoster& model, std::string_view file, const GameScript& script) {
    removeIfThere(zelk::RosterFileName);
    removeIfThere(BackupName);
    removeIfThere(SecondLink);
    zelk::fuzz::writeScratchFile(zelk::RosterFileName,
                                 reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    if (script.hardLinked && ::link(zelk::RosterFileName, SecondLink) != 0) giveUp("link");
    if (script.previousBackup)
        zelk::fuzz::writeScratchFile(BackupName,
                                     reinterpret_cast<const std::uint8_t*>(PreviousBackup.data()),
                                     PreviousBackup.size());
    const std::size_t chosen = 1 + script.choice % model.entries.size();
    const Expected expected = expectedDeletion(model, file, chosen, script.acts);

    Game game;
    game.acts = script.acts;
    game.fd = ::open(zelk::RosterFileName, O_RDWR);
    if (game.fd < 0) giveUp("open");
    runningGame = &game;
    Run run = deleteAsTheEditorDoes(chosen, game);
    actUpTo(game, Moment::AfterTheDeletion);
    runningGame = nullptr;
    ::close(game.fd);

    check(run.rewritten == (!expected.changed && expected.refusal == Refusal::None),
          "rewritten or refused");
    check(run.changed == expected.changed, "refused as changed");
    check(run.refusal == expected.refusal, "the rewrite's refusal");
    const std::optional<std::string> now = contentsOf(zelk::RosterFileName);
    check(now == expected.fileAfter, "the roster's bytes afterwards");

    // The backup: the old file (perhaps with lines the game appended to it) after a rewrite;
    // after a refusal the one before, or the old file kept by a rename undone. Never the file.
    const std::optional<std::string> backup = contentsOf(BackupName);
    const std::optional<std::string> previous =
        script.previousBackup ? std::optional<std::string>(PreviousBackup) : std::nullopt;
    if (run.rewritten) {
        const std::string old =
            std::string(file) + expected.fileAfter.substr(expected.bytes.size());
        check(backup.has_value() && backup->starts_with(file) && old.starts_with(*backup),
              "the backup of a rewrite");
    } else {
        check(backup == previous || backup == expected.fileAfter, "the backup of a refusal");
    }
    struct stat live {};
    struct stat kept {};
    check(::stat(zelk::RosterFileName, &live) == 0, "the roster is there");
    if (::stat(BackupName, &kept) == 0)
        check(live.st_ino != kept.st_ino, "a backup apart from the roster");
    for (const std::string& name : namesHere())
        check(name == zelk::RosterFileName || name == BackupName ||
                  (script.hardLinked && name == SecondLink),
              "no other file left beside the roster");

    if (!run.rewritten) return;
    // What the close gave back is the new roster, up to a line the game finished after it.
    check(now->starts_with(run.written.view()), "the bytes the close gave back");
    const zelk::RosterParse again = zelk::parseRoster(std::string_view(*now));
    if (!again.complete) return;  // the editor would stop with "Input past end of file"
    const zelk::Roster after = rosterAfterTheDeletion(run, chosen);
    check(zelk::rosterText(after) == zelk::rosterText(again.roster), "the roster read after");
    check(entriesOf(after) == entriesOf(again.roster), "the entries read after");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find(GameLine), input.size());
    const std::string_view file = input.substr(0, split);
    zelk::fuzz::enterScratchFolder();
    zelk::fuzz::writeScratchFile(zelk::RosterFileName, data, file.size());
    const ModelRoster model = readModel();

    const zelk::RosterParse parse = zelk::parseRoster(file);
    check(parse.complete == model.complete);
    check(entriesOf(parse.roster) == model.entries);
    if (!model.complete) return 0;

    // Every entry number, and none (0) and one past the last.
    for (std::size_t deleted = 0; deleted <= model.entries.size() + 1; ++deleted) {
        const Expected expected = expectedDeletion(model, file, deleted, {});
        zelk::RosterRewrite rewrite = zelk::rosterRewrite(parse.roster, deleted);
        check(rewrite.refusal == expected.refusal);
        check(rewrite.quotedEntry == expected.quotedEntry);
        if (expected.refusal == Refusal::BytesAfterEndMark)
            check(rewrite.afterMark.offset == expected.markOffset);
        check(rewrite.afterMark.count == expected.afterMark);
        check(rewrite.bytes == expected.bytes);
        if (expected.refusal != Refusal::None) break;  // the same for every entry

        // The roster after the rewrite, worked out, is the roster read from its bytes.
        const zelk::RosterParse again = zelk::parseRoster(rewrite.bytes.view());
        std::optional<zelk::Roster> rewritten =
            zelk::rewrittenRoster(zelk::parseRoster(file).roster, deleted, rewrite.bytes);
        check(rewritten.has_value() && again.complete);
        check(zelk::rosterText(*rewritten) == zelk::rosterText(again.roster));
        check(entriesOf(*rewritten) == entriesOf(again.roster));
        check(zelk::entriesWithDoubleQuote(*rewritten).empty());
    }

    // The deletion itself, with the game at work (the editor lists at least one player).
    if (model.entries.empty()) return 0;
    const std::string_view script = input.substr(std::min(split + GameLine.size(), input.size()));
    checkTheDeletion(model, file, scriptOf(script, file));
    return 0;
}
