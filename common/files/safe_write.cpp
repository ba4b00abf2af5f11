// Whole files replaced safely.
//
// Opening goes through the door (data_file.h): links, file types and identity are its rules.
// The folder that holds the file is found from the file actually opened: what realpath names
// must be that same device and inode, and from there on the folder is used through one
// descriptor (openat, renameat, unlinkat).
//
// Replacing. The new contents are ready in memory before anything is created. Under the
// file's lock (flock, see file_lock.h), with the name checked to still lead to the file:
//   - Rename: stale temporary files of ours beside the file are removed; a temporary file is
//     created (O_EXCL), given the file's owner, group and permission bits where the system
//     allows it, written and flushed; then the last look at the old file, the backup (the old
//     file linked as NAME.bak, the previous NAME.bak kept aside), the rename over the name and
//     the flush of the folder. A failure before the rename puts the previous NAME.bak back. A
//     kill at any moment leaves the old file or the new one, whole.
//   - In place (the file has other hard links, or the folder may not be written): the last
//     look, the backup (a copy), the old bytes read and kept in memory (still those of the last
//     look, or a change), the new length checked against the file-size limit and reserved
//     (posix_fallocate); every write's count is checked; a last look at what the game appended
//     meanwhile, kept at the end; the file is cut to its length and flushed. On any failure
//     the old bytes and length are put back, and the previous NAME.bak. A kill part-way can
//     leave a mixed file: only the rename is atomic.
#include "common/files/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/file_lock.h"
#include "common/program_end/program_end.h"

namespace zelk {

namespace {

// Failure places of the safe writer (segment 1200, beside the text files' own, from 0100 on;
// the reading of whole files has 0100 and 0110 to 0112).
constexpr FailurePlace LinkRefused{0x1200, 0x0100};        // the link rule
constexpr FailurePlace OpeningToWrite{0x1200, 0x0120};     // opening for writing
constexpr FailurePlace NotWritable{0x1200, 0x0121};        // not a regular file, or read-only
constexpr FailurePlace FolderOfFile{0x1200, 0x0122};       // the folder of the file opened
constexpr FailurePlace MissingInFolder{0x1200, 0x0123};    // a missing file, unwritable folder
constexpr FailurePlace SizeLimit{0x1200, 0x0130};          // the file-size limit
constexpr FailurePlace CreatingTemporary{0x1200, 0x0131};  // creating the temporary file
constexpr FailurePlace WritingTemporary{0x1200, 0x0132};   // writing the temporary file
constexpr FailurePlace FlushingTemporary{0x1200, 0x0133};  // flushing it to the disk
constexpr FailurePlace RenamingIntoPlace{0x1200, 0x0134};  // renaming it over the name
constexpr FailurePlace InPlaceOldBytes{0x1200, 0x0140};    // in place: reading the old bytes
constexpr FailurePlace InPlaceReserving{0x1200, 0x0141};   // in place: reserving the new length
constexpr FailurePlace InPlaceWriting{0x1200, 0x0142};     // in place: writing
constexpr FailurePlace InPlaceCutting{0x1200, 0x0143};     // in place: cutting and flushing
constexpr FailurePlace TakingLock{0x1200, 0x0150};         // taking the lock
constexpr FailurePlace ReadingUnderLock{0x1200, 0x0151};   // reading the file again under it

constexpr int MaxReopenings = 20;

ReplaceResult failed(int error, FailurePlace place) {
    return {ReplaceOutcome::Failed, {error, place}};
}

bool sameInode(const struct stat& a, dev_t device, ino_t inode) {
    return sameFile(a.st_dev, a.st_ino, device, inode);
}

// The file-size limit lets a file of `size` bytes be written.
bool fitsSizeLimit(std::size_t size) {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

void abandon(void* replacement) {
    releaseReplacement(*static_cast<Replacement*>(replacement));
}

// The name still leads to the file that was opened (or is still missing).
bool nameStillLeadsToFile(const Replacement& target) {
    struct stat named;
    if (fstatat(target.folder.get(), target.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return !target.file.isOpen() && errno == ENOENT;
    return target.file.isOpen() && sameInode(named, target.opened.st_dev, target.opened.st_ino);
}

// ---- opening ----

// A missing name: the new file is created at the end beside where the name is; the name
// itself is never resolved.
FileFailure beginMissing(Replacement& target) {
    target.base = baseOf(target.name);
    target.folder = openFolder(folderOf(target.name));
    if (!target.folder.isOpen()) return {openError(errno), MissingInFolder};
    if (faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return {ErrPathFileAccess, MissingInFolder};
    return {};
}

// An existing file, opened: only a regular file that some user may write (one without any
// write permission bit is read-only for every user, root included) is replaced, through the
// folder that holds it.
FileFailure beginExisting(Replacement& target, OpenedFile opened) {
    target.file = std::move(opened.fd);
    target.opened = opened.identity;
    if ((target.opened.st_mode & 0222) == 0) return {ErrPathFileAccess, NotWritable};
    if (!locateFile(target.name, target.opened, target.folder, target.base))
        return {ErrPathFileAccess, FolderOfFile};
    target.folderWritable = faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
    target.strategy = target.opened.st_nlink > 1 || !target.folderWritable ? WriteStrategy::InPlace
                                                                           : WriteStrategy::Rename;
    return {};
}

FileFailure openTarget(Replacement& target) {
    if (target.name.empty()) return {ErrBadFileNameOrNumber, OpeningToWrite};
    // Read and write where the file allows it (the old bytes are kept for an in-place write);
    // a file that may only be written is still replaced by a rename.
    OpenedFile opened = openDataFile(target.name, O_RDWR);
    if (opened.refusal == Refusal::SystemError && opened.error == EACCES)
        opened = openDataFile(target.name, O_WRONLY);
    switch (opened.refusal) {
        case Refusal::None:
            return beginExisting(target, std::move(opened));
        case Refusal::Missing:
            return beginMissing(target);
        case Refusal::ForeignLink:
        case Refusal::Swapped:
            return {ErrPathFileAccess, LinkRefused};
        case Refusal::NotRegular:
            return {ErrPathFileAccess, NotWritable};
        case Refusal::DanglingLink:  // it would create a file wherever it points
        case Refusal::SystemError:
            break;
    }
    return {refusalError(opened, target.name, false), OpeningToWrite};
}

// ---- the lock and the check ----

// Opens the name again after another of our programs renamed a new file over it.
FileFailure reopen(Replacement& target) {
    const std::string name = target.name;
    return beginReplacement(name, target);
}

// Takes the file's lock; a missing file has none to take. Without `expected`, a name that
// has meanwhile been given to another file is opened again.
ReplaceResult lockTarget(Replacement& target, const FileSnapshot* expected) {
    for (int opening = 0; target.file.isOpen(); ++opening) {
        switch (lockFile(target.file.get(), LockKind::Exclusive, target.folder.get(),
                         target.base.c_str())) {
            case LockOutcome::Held:
                return {};
            case LockOutcome::TimedOut:
                return {ReplaceOutcome::InUse, {}};
            case LockOutcome::Failed:
                return failed(ErrPermissionDenied, TakingLock);
            case LockOutcome::Moved:
                break;
        }
        if (expected != nullptr || opening == MaxReopenings) return {ReplaceOutcome::Changed, {}};
        if (FileFailure f = reopen(target); f.error != 0) return {ReplaceOutcome::Failed, f};
    }
    return {};
}

// Under the lock: the name still leads to the file that was read.
bool sameAsRead(const Replacement& target, const FileSnapshot& expected) {
    return target.file.isOpen() && sameInode(target.opened, expected.device, expected.inode);
}

// The last look at the old file: it must hold the bytes read, and `carried` (whole lines
// already carried over), and whole lines more may follow, which go into `appended`. A last
// line still being written is waited for; one that stays partial is a change.
ReplaceResult lastLook(const Replacement& target, const FileSnapshot& expected,
                       std::string_view carried, std::string& appended, FailurePlace place) {
    Holding holding = Holding::Changed;
    if (const int err =
            lookForAppend(target.file.get(), expected.bytes.view(), carried, holding, appended);
        err != 0)
        return failed(transferError(err), place);
    if (holding == Holding::Changed || holding == Holding::Partial) {
        appended.clear();
        return {ReplaceOutcome::Changed, {}};
    }
    return {};
}

// Under the lock, before the strategy is relied on: a second link that is ours (NAME.bak left
// the same file by a run killed between its link and its rename) does not make the file one
// that others rely on by that link.
void reviewStrategy(Replacement& target) {
    if (!target.file.isOpen() || target.opened.st_nlink <= 1 || !target.folderWritable ||
        keptThisRun(target.name))
        return;
    if (linksWithoutOurs(target.folder.get(), target.base, target.opened) == 1)
        target.strategy = WriteStrategy::Rename;
    target.folderWritable = false;
}

// Keeps the file as it is now as NAME.bak, once per run and name, before its first change: by
// a hard link of the file itself where it is replaced by rename, by a copy where it is changed
// in place. A missing file has none; a folder that may hold no new file has none either. The
// backup stays unconfirmed (the previous one aside) until the change is made.
ReplaceResult keepOldFile(Replacement& target) {
    if (!target.file.isOpen() || keptThisRun(target.name)) return {};
    Kept kept = Kept::Made;
    const FileFailure f = target.strategy == WriteStrategy::Rename
                              ? keepByLink(target.folder.get(), target.base, target.file.get(),
                                           target.opened, kept, target.backup)
                              : keepByCopy(target.folder.get(), target.base, target.file.get(),
                                           target.opened, kept, target.backup);
    if (f.error != 0) return {ReplaceOutcome::Failed, f};
    markKeptThisRun(target.name);
    return {};
}

// The change was made: the backup put in place for it stays, the one before it goes.
void backupStays(Replacement& target) {
    confirmBackup(target.folder.get(), target.backup);
}

// The change was not made: the NAME.bak before it is back, and a later change keeps anew.
ReplaceResult backupTakenBack(Replacement& target, ReplaceResult result) {
    if (target.backup.placed) {
        undoBackup(target.folder.get(), target.base, target.backup);
        unmarkKeptThisRun(target.name);
    }
    return result;
}

// ---- by rename ----

void removeTemporary(Replacement& target) {
    if (!target.temporary.empty() && target.folder.isOpen())
        unlinkat(target.folder.get(), target.temporary.c_str(), 0);
    target.temporary.clear();
}

// Creates a temporary file of ours beside the file; closed with errno set on failure.
Descriptor temporaryBeside(Replacement& target) {
    return createTemporary(target.folder.get(), target.base, target.temporary);
}

// A refusal that a write in place may still get round: a folder that may not be written
// beside a file that may, or a sticky folder refusing the rename over another user's file.
bool refusedByFolder(const Replacement& target, int err) {
    return target.file.isOpen() && (err == EACCES || err == EPERM || err == EROFS);
}

// A new temporary file of ours with `bytes`, given the old file's attributes, flushed to
// the disk: open (and kept open) on success.
ReplaceResult writeTemporary(Replacement& target, std::string_view bytes, Descriptor& fd,
                             bool& refused) {
    refused = false;
    fd = temporaryBeside(target);
    if (!fd.isOpen()) {
        const int err = errno;
        refused = refusedByFolder(target, err);
        if (refused) return {};
        return failed(openError(err), CreatingTemporary);
    }
    if (const int err = giveAttributes(fd.get(), target.file.isOpen() ? &target.opened : nullptr);
        err != 0)
        return failed(transferError(err), CreatingTemporary);
    if (const Transfer t = writeFully(fd.get(), bytes); t.error != 0)
        return failed(transferError(t.error), WritingTemporary);
    if (::fsync(fd.get()) != 0) return failed(transferError(errno), FlushingTemporary);
    return {};
}

// Appends whole lines the game added to the old file to the new file, at its end, flushed.
ReplaceResult carryOver(int fd, ByteBuffer& contents, const std::string& appended,
                        FailurePlace place) {
    if (appended.empty()) return {};
    if (!fitsSizeLimit(contents.size() + appended.size())) return failed(ErrDiskFull, SizeLimit);
    const Transfer t = writeFullyAt(fd, appended, static_cast<off_t>(contents.size()));
    if (t.error != 0) return failed(transferError(t.error), place);
    if (::fsync(fd) != 0) return failed(transferError(errno), FlushingTemporary);
    contents.append(appended);
    return {};
}

// The same once the new file has the name: the game may already be appending to it, so the
// lines go to its end as it is then (each write of the game's and this one whole), after any
// the game put there, never over them.
ReplaceResult carryOverAfterRename(int fd, ByteBuffer& contents, const std::string& appended) {
    if (appended.empty()) return {};
    if (!fitsSizeLimit(contents.size() + appended.size())) return failed(ErrDiskFull, SizeLimit);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0)
        return failed(transferError(errno), WritingTemporary);
    const Transfer t = writeFully(fd, appended);
    if (t.error != 0) return failed(transferError(t.error), WritingTemporary);
    if (::fsync(fd) != 0) return failed(transferError(errno), FlushingTemporary);
    contents.append(appended);
    return {};
}

// Renames the temporary file over the name and flushes the folder; the name must still lead
// to the file opened (or still be missing), or with `atName` to that file. `refused`: the
// folder does not allow it, and nothing was put in place.
ReplaceResult renameIntoPlace(Replacement& target, bool& refused,
                              const struct stat* atName = nullptr) {
    refused = false;
    // What remains between this check and the rename is a window of a few system calls in
    // which the name could be swapped again; renameat then replaces whatever entry is there
    // (a link itself, never its target), so nothing outside this folder is ever written.
    struct stat named;
    const bool stillThere =
        atName == nullptr
            ? nameStillLeadsToFile(target)
            : fstatat(target.folder.get(), target.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                  sameInode(named, atName->st_dev, atName->st_ino);
    if (!stillThere) return {ReplaceOutcome::Changed, {}};
    if (renameat(target.folder.get(), target.temporary.c_str(), target.folder.get(),
                 target.base.c_str()) != 0) {
        const int err = errno;
        // A sticky folder may refuse the rename over another user's file that may be written.
        refused = err != EROFS && refusedByFolder(target, err);
        if (refused) return {};
        return failed(openError(err), RenamingIntoPlace);
    }
    target.temporary.clear();
    ::fsync(target.folder.get());  // the new file is in place and complete; this hastens the entry
    return {};
}

// After the rename, the old file changed in another way than by whole lines: its bytes as
// they now are go back under the name, in a new file (the old one has no name left to link).
// Changed when they are back.
ReplaceResult putOldFileBack(Replacement& target) {
    struct stat old;
    struct stat renamed;
    if (fstat(target.file.get(), &old) != 0 || fstat(target.written.get(), &renamed) != 0)
        return failed(transferError(errno), ReadingUnderLock);
    if (static_cast<std::size_t>(old.st_size) > WholeFileLimit)
        return failed(ErrPathFileAccess, ReadingUnderLock);
    std::string now(static_cast<std::size_t>(old.st_size), '\0');
    const Transfer t = readFullyAt(target.file.get(), now.data(), now.size(), 0);
    if (t.error != 0) return failed(transferError(t.error), ReadingUnderLock);
    now.resize(t.done);
    Descriptor fd;
    bool refused = false;
    ReplaceResult r = writeTemporary(target, now, fd, refused);
    if (r.outcome == ReplaceOutcome::Done && !refused) {
        lockNewFile(fd.get());
        r = renameIntoPlace(target, refused, &renamed);
    }
    if (refused) return failed(ErrPathFileAccess, RenamingIntoPlace);
    if (r.outcome != ReplaceOutcome::Done) return r;
    target.written = std::move(fd);
    return {ReplaceOutcome::Changed, {}};
}

// Puts the new file, written and flushed in `target.prepared`, in place of the name; with
// `expected`, the old file is looked at last just before the rename and once more after it.
// The backup is made between the last look and the rename, and taken back when the rename
// does not happen. `refused`: the folder does not allow it, and nothing was put in place.
ReplaceResult replaceByRename(Replacement& target, ByteBuffer& contents,
                              const FileSnapshot* expected, bool& refused) {
    refused = false;
    Descriptor fd = std::move(target.prepared);
    std::string appended;
    const std::size_t read = contents.size();
    if (expected != nullptr) {
        if (ReplaceResult r = lastLook(target, *expected, {}, appended, ReadingUnderLock);
            r.outcome != ReplaceOutcome::Done)
            return r;
        if (ReplaceResult r = carryOver(fd.get(), contents, appended, WritingTemporary);
            r.outcome != ReplaceOutcome::Done)
            return r;
    }
    // The old file, as it was, kept right before the change: the file itself, linked as
    // NAME.bak.
    if (ReplaceResult r = keepOldFile(target); r.outcome != ReplaceOutcome::Done) return r;
    // Locked before it takes the name, so that the lock stays on the name.
    if (!lockNewFile(fd.get()))
        return backupTakenBack(target, failed(ErrPermissionDenied, TakingLock));
    if (ReplaceResult r = renameIntoPlace(target, refused);
        refused || r.outcome != ReplaceOutcome::Done)
        return backupTakenBack(target, r);
    backupStays(target);
    target.written = std::move(fd);
    if (expected == nullptr) return {};
    // Once more: lines the game appended to the old file up to the rename.
    const std::string carried(contents.substr(read));
    if (ReplaceResult r = lastLook(target, *expected, carried, appended, ReadingUnderLock);
        r.outcome == ReplaceOutcome::Changed)
        return putOldFileBack(target);
    else if (r.outcome != ReplaceOutcome::Done)
        return r;
    return carryOverAfterRename(target.written.get(), contents, appended);
}

// ---- in place ----

// Puts back the old bytes over what was written, and the old length; false when the disk
// refuses that too.
bool putBack(int fd, std::string_view old) {
    return writeFullyAt(fd, old, 0).error == 0 &&
           ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
}

// The bytes of the open file from `from` to its end now (none when it is no longer); the
// errno of a read that failed, or 0.
int bytesFrom(int fd, std::size_t from, std::string& into) {
    into.clear();
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    const auto size = static_cast<std::size_t>(now.st_size);
    if (size <= from) return 0;
    if (size - from > WholeFileLimit) return EFBIG;
    into.resize(size - from);
    const Transfer t = readFullyAt(fd, into.data(), into.size(), static_cast<off_t>(from));
    into.resize(t.done);
    return t.error;
}

// In place, the old file's bytes right before the first write: still the bytes read, then the
// whole lines the last look carried over (`carried`), and after them only what the game has
// appended since, to bytes that end with a line end.
bool stillAsLooked(std::string_view now, std::string_view read, std::string_view carried) {
    const std::size_t looked = read.size() + carried.size();
    if (now.size() < looked || !now.starts_with(read) ||
        now.substr(read.size(), carried.size()) != carried)
        return false;
    const std::string_view last = carried.empty() ? read : carried;
    return now.size() == looked || last.empty() || last.ends_with("\r\n");
}

// In place, right before the file is given its final length: what the game appended past
// `from`, where the file ended once the new contents were written (the length reserved for
// them included, whose bytes are not the game's). A last line still being written is waited
// for a moment; the bytes are kept in any case, at the end.
int appendedSinceTheWrite(int fd, std::size_t from, std::string& into) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(PartialLineWaitMs);
    for (;;) {
        if (const int err = bytesFrom(fd, from, into); err != 0) return err;
        if (into.empty() || into.ends_with("\r\n") || Clock::now() >= deadline) return 0;
        poll(nullptr, 0, 10);
    }
}

ReplaceResult replaceInPlace(Replacement& target, ByteBuffer& contents,
                             const FileSnapshot* expected) {
    // The last look at the old file, as before a rename.
    std::size_t looked = 0;  // the old file's bytes that the new contents stand for
    std::string appended;    // the whole lines of those that the game appended
    if (expected != nullptr) {
        if (ReplaceResult r = lastLook(target, *expected, {}, appended, InPlaceOldBytes);
            r.outcome != ReplaceOutcome::Done)
            return r;
        if (!fitsSizeLimit(contents.size() + appended.size()))
            return failed(ErrDiskFull, SizeLimit);
        contents.append(appended);
        looked = expected->bytes.size() + appended.size();
    }
    // The old file, as it was, copied to NAME.bak before the first byte is written over it.
    if (ReplaceResult r = keepOldFile(target); r.outcome != ReplaceOutcome::Done) return r;
    // Once the first byte is written, nothing may cut the steps short: a termination signal is
    // acted on after the file is whole again, new or old.
    const SignalsDeferred deferred;
    const int fd = target.file.get();
    // The old bytes, to put back after a failure; with `expected`, those past the last look
    // are the game's, kept at the end of the new contents.
    std::string old;
    if (const int err = bytesFrom(fd, 0, old); err != 0)
        return backupTakenBack(target, failed(transferError(err), InPlaceOldBytes));
    // The backup was made since the last look: a change meanwhile is a change, as before a
    // rename, and refuses the write.
    if (expected != nullptr && !stillAsLooked(old, expected->bytes.view(), appended))
        return backupTakenBack(target, {ReplaceOutcome::Changed, {}});
    const std::size_t oldSize = old.size();
    std::string tail;
    if (expected != nullptr && oldSize > looked) tail.assign(old, looked);
    const std::size_t newSize = contents.size() + tail.size();
    // Where the file ends once the new contents are written, before the game adds to it.
    std::size_t ownEnd = std::max(oldSize, contents.size());
    if (newSize > oldSize) {
        // Fails up front on a full disk; it lengthens the file, which is cut back below.
        const int err = posix_fallocate(fd, 0, static_cast<off_t>(newSize));
        if (err == 0) ownEnd = newSize;
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            if (ftruncate(fd, static_cast<off_t>(oldSize)) != 0)
                return failed(ErrDiskFull, InPlaceReserving);
            return backupTakenBack(target, failed(transferError(err), InPlaceReserving));
        }
    }
    Transfer written = writeFullyAt(fd, contents.view(), 0);
    int err = written.error;
    FailurePlace step = InPlaceWriting;
    if (err == 0 && expected != nullptr) {
        // The last look: what the game appended since the bytes were read goes at the end too.
        std::string since;
        err = appendedSinceTheWrite(fd, ownEnd, since);
        tail += since;
    }
    if (err == 0 && !tail.empty()) {
        if (!fitsSizeLimit(contents.size() + tail.size())) err = EFBIG;
        if (err == 0) err = writeFullyAt(fd, tail, static_cast<off_t>(contents.size())).error;
    }
    if (err == 0) {
        step = InPlaceCutting;
        if (ftruncate(fd, static_cast<off_t>(contents.size() + tail.size())) != 0 ||
            ::fsync(fd) != 0)
            err = errno;
    }
    if (err == 0) {
        contents.append(tail);
        backupStays(target);
        return {};
    }
    if (!putBack(fd, old)) {
        // The file is neither old nor new: its backup holds the old bytes.
        backupStays(target);
        return failed(ErrDiskFull, step);
    }
    return backupTakenBack(target, failed(transferError(err), step));
}

// The lock, the checks, and by rename the new contents written and flushed to a temporary
// file; in place where the folder refuses a new file.
ReplaceResult prepare(Replacement& target, const ByteBuffer& contents,
                      const FileSnapshot* expected) {
    if (target.ready) return {};
    if (!fitsSizeLimit(contents.size())) return failed(ErrDiskFull, SizeLimit);
    if (ReplaceResult locked = lockTarget(target, expected); locked.outcome != ReplaceOutcome::Done)
        return locked;
    if (expected != nullptr && !sameAsRead(target, *expected)) return {ReplaceOutcome::Changed, {}};
    reviewStrategy(target);
    if (target.strategy == WriteStrategy::Rename) {
        if (target.file.isOpen()) removeStaleTemporaries(target.folder.get(), target.base);
        bool refused = false;
        if (ReplaceResult r = writeTemporary(target, contents.view(), target.prepared, refused);
            r.outcome != ReplaceOutcome::Done)
            return r;
        if (refused) {
            removeTemporary(target);
            target.prepared.close();
            target.strategy = WriteStrategy::InPlace;
        }
    }
    target.preparedSize = contents.size();
    target.ready = true;
    return {};
}

// The new contents put in place by the strategy chosen, in place where the folder refuses the
// rename.
ReplaceResult putInPlace(Replacement& target, ByteBuffer& contents, const FileSnapshot* expected) {
    if (target.strategy == WriteStrategy::Rename) {
        bool refused = false;
        ReplaceResult result = replaceByRename(target, contents, expected, refused);
        if (!refused) return result;
        removeTemporary(target);
        target.strategy = WriteStrategy::InPlace;
    }
    return replaceInPlace(target, contents, expected);
}

}  // namespace

Replacement::~Replacement() {
    releaseReplacement(*this);
}

FileFailure beginReplacement(std::string_view fileName, Replacement& into) {
    releaseReplacement(into);
    into.name = std::string(fileName);
    into.open = true;
    registerOpenFile(&into, &abandon);
    const FileFailure f = openTarget(into);
    if (f.error != 0) releaseReplacement(into);
    return f;
}

ReplaceResult finishReplacement(Replacement& target, ByteBuffer& contents,
                                const FileSnapshot* expected) {
    // Prepared with other contents (never by our callers): made again.
    if (target.ready && target.preparedSize != contents.size()) {
        removeTemporary(target);
        target.prepared.close();
        target.ready = false;
    }
    if (ReplaceResult r = prepare(target, contents, expected); r.outcome != ReplaceOutcome::Done)
        return r;
    return putInPlace(target, contents, expected);
}

ReplaceResult prepareReplacement(Replacement& target, const ByteBuffer& contents) {
    return prepare(target, contents, nullptr);
}

void releaseReplacement(Replacement& target) {
    unregisterOpenFile(&target);
    target.open = false;
    // A backup whose change was never made (a failure, a termination signal) is taken back.
    if (target.backup.placed && target.folder.isOpen()) backupTakenBack(target, {});
    target.backup = PlacedBackup{};
    removeTemporary(target);
    target.prepared.close();
    target.preparedSize = 0;
    target.ready = false;
    target.written.close();
    target.file.close();  // releases the lock too
    target.folder.close();
    target.name.clear();
    target.base.clear();
    target.opened = {};
    target.strategy = WriteStrategy::Rename;
    target.folderWritable = false;
}

}  // namespace zelk
