// Whole files replaced safely, and the backup that every change makes first.
//
// The steps of a replacement, in the order this file holds them:
//   1. Opening, through the door (data_file.h): links, file types and identity are its rules.
//      The folder that holds the file is found from the file actually opened (what realpath
//      names must be that same device and inode), and from there on it is used through one
//      descriptor (openat, renameat, unlinkat).
//   2. The lock (flock, file_lock.h), the name followed: a new file that another of our programs
//      renamed over it meanwhile is opened again and locked anew. Under it the name must still
//      lead to the file read.
//   3. By rename, the new contents, ready in memory before anything is created: stale temporary
//      files of ours beside the file are removed; a temporary file is created (O_EXCL), given
//      the file's owner, group and permission bits where the system allows it, written and
//      flushed. A file whose folder refuses the new file is written in place instead.
//   4. The last look at the old file: it must still hold the bytes read; whole lines that the
//      game appended meanwhile are carried over to the end of the new contents.
//   5. The backup: the old file as NAME.bak, linked (by rename) or copied (in place), with the
//      previous NAME.bak kept aside until the change is made, and put back when it is not.
//   6. By rename: the new file locked and renamed over the name, the folder flushed; the third
//      look, at the old file just after: lines appended up to the rename are carried over, any
//      other change puts the old file itself back under the name (its link NAME.bak, or the
//      temporary name it is held by where the run's backup is an earlier one, renamed back) and
//      the backup before it back too. A kill at any moment leaves the old file or the new one,
//      whole.
//      In place (the file has other hard links, or the folder may not be written): the old
//      bytes read and kept in memory (still those of the last look, or a change), the new length
//      checked against the file-size limit and reserved (posix_fallocate), the new contents
//      written over the old ones, a last look at what the game appended meanwhile, kept at the
//      end, the file cut to its length and flushed. On any failure the old bytes and length are
//      put back. A kill part-way can leave a mixed file: only the rename is atomic.
//   7. The release: the temporary file removed, a backup whose change was not made put back,
//      the descriptors (and so the locks) let go.
#include "common/files/replacement.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "common/files/byte_buffer.h"
#include "common/files/file_lock.h"
#include "common/program_end/temporary_files.h"

namespace zelk {

namespace {

// Failure places of the replacement (segment 1200, beside the text files' own, from 0100 on;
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

// Failure places of the backups (segment 2300).
constexpr FailurePlace LinkNotKept{0x2300, 0x0010};     // the hard link under its temporary name
constexpr FailurePlace CopyCreating{0x2300, 0x0020};    // creating the copy
constexpr FailurePlace CopyReading{0x2300, 0x0021};     // reading the file for the copy
constexpr FailurePlace CopyWriting{0x2300, 0x0022};     // writing the copy
constexpr FailurePlace CopyFlushing{0x2300, 0x0023};    // flushing the copy to the disk
constexpr FailurePlace RenamingBackup{0x2300, 0x0030};  // renaming it over NAME.bak
constexpr FailurePlace BackupAside{0x2300, 0x0031};     // the previous NAME.bak kept aside

constexpr std::string_view OverSizeLimit = "larger than the file-size limit allows";
// Why a name of ours could not be had: every one tried was taken.
constexpr std::string_view NoFreeName = "no free temporary name beside it";
// How often a fresh temporary name is tried for a backup.
constexpr int NameTries = 100;
constexpr std::size_t CopyPiece = std::size_t{1} << 20;
// What one copy_file_range is asked to move (it may move less).
constexpr std::size_t CopyRange = std::size_t{1} << 30;

// A step refused for a reason that is no system error.
ReplaceResult failed(int error, FailurePlace place, std::string_view reason) {
    return {ReplaceOutcome::Failed, refusedFailure(error, place, reason)};
}

// A system call of `step` that failed with `err`.
ReplaceResult failedBy(int err, FileStep step, FailurePlace place) {
    return {ReplaceOutcome::Failed, systemFailure(err, step, place)};
}

// The lock could not be taken (flock failed with `err`): a lock conflict as the report has it.
ReplaceResult lockRefused(int err) {
    FileFailure failure = refusedFailure(ErrPermissionDenied, TakingLock, "");
    failure.systemError = err;
    return {ReplaceOutcome::Failed, failure};
}

// The file-size limit lets a file of `size` bytes be written.
bool fitsSizeLimit(std::size_t size) {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    return size <= limit.rlim_cur;
}

// The name still leads to the file that was opened (or is still missing).
bool nameStillLeadsToFile(const Replacement& target) {
    struct stat named;
    if (fstatat(target.folder.get(), target.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return !target.file.isOpen() && errno == ENOENT;
    return target.file.isOpen() && sameFile(named, target.opened);
}

// ---- 1. opening ----

// A missing name: the new file is created at the end beside where the name is; the name
// itself is never resolved.
FileFailure beginMissing(Replacement& target) {
    target.base = baseOf(target.name);
    target.folder = openFolder(folderOf(target.name));
    if (!target.folder.isOpen()) return systemFailure(errno, FileStep::Opening, MissingInFolder);
    if (faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        FileFailure failure = refusedFailure(ErrPathFileAccess, MissingInFolder, "");
        failure.systemError = errno;
        return failure;
    }
    return {};
}

// An existing file, opened: only a regular file that some user may write (one without any
// write permission bit is read-only for every user, root included) is replaced, through the
// folder that holds it.
FileFailure beginExisting(Replacement& target, OpenedFile opened) {
    target.file = std::move(opened.fd);
    target.opened = opened.identity;
    if ((target.opened.st_mode & 0222) == 0)
        return refusedFailure(ErrPathFileAccess, NotWritable, "a file that no user may write");
    if (!locateFile(target.name, target.opened, target.folder, target.base))
        return refusedFailure(ErrPathFileAccess, FolderOfFile,
                              "the folder that holds it cannot be told for certain");
    target.folderWritable = faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
    target.strategy = target.opened.st_nlink > 1 || !target.folderWritable ? WriteStrategy::InPlace
                                                                           : WriteStrategy::Rename;
    return {};
}

FileFailure openTarget(Replacement& target) {
    if (target.name.empty())
        return refusedFailure(ErrBadFileNameOrNumber, OpeningToWrite, "no file name");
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
            return refusalFailure(opened, target.name, false, LinkRefused);
        case Refusal::NotRegular:
            return refusalFailure(opened, target.name, false, NotWritable);
        case Refusal::DanglingLink:  // it would create a file wherever it points
        case Refusal::SystemError:
            break;
    }
    return refusalFailure(opened, target.name, false, OpeningToWrite);
}

// ---- 2. the lock, the name followed ----

// Opens the name again, as it now is: another of our programs has renamed a new file over it.
FileFailure reopenTarget(Replacement& target) {
    target.file.close();
    target.opened = {};
    target.strategy = WriteStrategy::Rename;
    target.folderWritable = false;
    return openTarget(target);
}

// Takes the file's lock; a missing file has none to take. Without `expected`, a name that
// has meanwhile been given to another file (one renamed over it by another of our programs) is
// opened again and locked anew; with it, that is Changed.
ReplaceResult lockTarget(Replacement& target, const FileSnapshot* expected) {
    std::function<FileFailure()> reopen;
    if (expected == nullptr) reopen = [&target] { return reopenTarget(target); };
    const BetweenTries between = target.run != nullptr ? target.run->betweenTries : nullptr;
    const FollowedLock lock =
        lockFollowingName(target.file, LockKind::Exclusive, target.folder.get(),
                          target.base.c_str(), between, reopen);
    if (lock.failure) return {ReplaceOutcome::Failed, lock.failure};
    switch (lock.outcome) {
        case LockOutcome::Held:
            return {};
        case LockOutcome::TimedOut:
            return {ReplaceOutcome::InUse, {}};
        case LockOutcome::Interrupted:
            return failedBy(EINTR, FileStep::Transferring, TakingLock);
        case LockOutcome::Failed:
            return lockRefused(errno);
        case LockOutcome::Moved:
            break;
    }
    return {ReplaceOutcome::Changed, {}};
}

// Under the lock: the name still leads to the file that was read.
bool sameAsRead(const Replacement& target, const FileSnapshot& expected) {
    return target.file.isOpen() && identityOf(target.opened) == expected.identity;
}

// Under the lock, before the strategy is relied on: a second link that is ours (NAME.bak left
// the same file by a run killed between its link and its rename) does not make the file one
// that others rely on by that link.
void reviewStrategy(Replacement& target) {
    if (!target.file.isOpen() || target.opened.st_nlink <= 1 || !target.folderWritable ||
        keptThisRun(target.run, target.name))
        return;
    if (linksWithoutOurs(target.folder.get(), target.base, target.opened) == 1)
        target.strategy = WriteStrategy::Rename;
    target.folderWritable = false;
}

// ---- 3. by rename: the new contents in a temporary file ----

void removeTemporary(Replacement& target) {
    if (!target.temporary.empty() && target.folder.isOpen()) {
        unlinkat(target.folder.get(), target.temporary.c_str(), 0);
        unlistTemporaryFile(target.folder.get(), target.temporary);
    }
    target.temporary.clear();
}

// Creates a temporary file of ours beside the file, listed for the way out until it takes its
// name or is removed; closed with errno set on failure.
Descriptor temporaryBeside(Replacement& target) {
    Descriptor fd = createTemporary(target.folder.get(), target.base, target.temporary);
    if (fd.isOpen()) listTemporaryFile(target.folder.get(), target.temporary);
    return fd;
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
        return failedBy(err, FileStep::Opening, CreatingTemporary);
    }
    if (const int err = giveAttributes(fd.get(), target.file.isOpen() ? &target.opened : nullptr);
        err != 0)
        return failedBy(err, FileStep::Transferring, CreatingTemporary);
    if (const Transfer t = writeFully(fd.get(), bytes); t.error != 0)
        return failedBy(t.error, FileStep::Transferring, WritingTemporary);
    if (::fsync(fd.get()) != 0) return failedBy(errno, FileStep::Transferring, FlushingTemporary);
    return {};
}

// ---- 4. the last look ----

// The last look at the old file: it must hold the bytes read, and `carried` (whole lines
// already carried over), and whole lines more may follow, which go into `appended`. A last
// line still being written is waited for; one that stays partial is a change.
ReplaceResult lastLook(const Replacement& target, const FileSnapshot& expected,
                       std::string_view carried, std::string& appended, FailurePlace place) {
    Holding holding = Holding::Changed;
    if (const int err =
            lookForAppend(target.file.get(), expected.bytes.view(), carried, holding, appended);
        err != 0)
        return failedBy(err, FileStep::Transferring, place);
    if (holding == Holding::Changed || holding == Holding::Partial) {
        appended.clear();
        return {ReplaceOutcome::Changed, {}};
    }
    return {};
}

// Appends whole lines the game added to the old file to the new file, at its end, flushed.
ReplaceResult carryOver(int fd, ByteBuffer& contents, const std::string& appended,
                        FailurePlace place) {
    if (appended.empty()) return {};
    if (!fitsSizeLimit(contents.size() + appended.size()))
        return failed(ErrDiskFull, SizeLimit, OverSizeLimit);
    const Transfer t = writeFullyAt(fd, appended, static_cast<off_t>(contents.size()));
    if (t.error != 0) return failedBy(t.error, FileStep::Transferring, place);
    if (::fsync(fd) != 0) return failedBy(errno, FileStep::Transferring, FlushingTemporary);
    contents.append(appended);
    return {};
}

// ---- 5. the backup ----

// Why a previous NAME.bak could not be linked aside but may still be moved aside by rename: a
// link the system does not allow (another user's file where hard links are protected, a
// symbolic link on a file system without links to them).
bool linkRefused(int err) {
    return err == EPERM || err == EACCES || err == EMLINK || err == EXDEV || err == EOPNOTSUPP;
}

// The previous NAME.bak, where there is one, kept aside under a temporary name of ours: by a link
// of the entry itself (a symbolic link stays one), so that NAME.bak is there all the time; where
// no such link may be made, the entry is moved aside.
FileFailure setPreviousAside(Backup& backup, const std::string& name) {
    struct stat previous;
    if (fstatat(backup.folder, name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) != 0) return {};
    backup.hadPrevious = true;
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        std::string aside = temporaryNameFor(name);
        if (linkat(backup.folder, name.c_str(), backup.folder, aside.c_str(), 0) == 0) {
            backup.aside = std::move(aside);
            return {};
        }
        const int err = errno;
        if (err == EEXIST) continue;
        if (!linkRefused(err)) return systemFailure(err, FileStep::NamingBackup, BackupAside);
        if (renameat(backup.folder, name.c_str(), backup.folder, aside.c_str()) != 0)
            return systemFailure(errno, FileStep::NamingBackup, BackupAside);
        backup.aside = std::move(aside);
        backup.movedAside = true;
        return {};
    }
    return refusedFailure(ErrTooManyFiles, BackupAside, NoFreeName);
}

// Puts the temporary `from` (the new backup, complete and on the disk) in place as NAME.bak,
// the previous NAME.bak kept aside until the change it stands for is made (backupStays) or not
// (putBackupBack). On failure the temporary is removed and the previous NAME.bak is as it was.
FileFailure placeBackup(Backup& backup, const std::string& from) {
    const std::string name = backupNameOf(backup.base);
    const auto failedWith = [&](FileFailure f) {
        unlinkat(backup.folder, from.c_str(), 0);
        backup.hadPrevious = backup.movedAside = false;
        backup.aside.clear();
        return f;
    };
    if (FileFailure f = setPreviousAside(backup, name)) return failedWith(f);
    if (renameat(backup.folder, from.c_str(), backup.folder, name.c_str()) != 0) {
        const int err = errno;
        if (backup.movedAside) {
            renameat(backup.folder, backup.aside.c_str(), backup.folder, name.c_str());
        } else if (!backup.aside.empty()) {
            unlinkat(backup.folder, backup.aside.c_str(), 0);
        }
        return failedWith(systemFailure(err, FileStep::NamingBackup, RenamingBackup));
    }
    ::fsync(backup.folder);
    backup.placed = true;
    return {};
}

// A backup about to be made of `base` in `folder`: nothing placed yet.
void startBackup(Backup& backup, int folder, const std::string& base) {
    backup = Backup{};
    backup.folder = folder;
    backup.base = base;
}

// Keeps the file `base` of `folder` (the name must lead to `file`, open as `fd`) as NAME.bak by
// a hard link of the file itself, made under a temporary name and renamed over NAME.bak: for a
// file about to be replaced by rename (it costs no copy); by a copy where the system allows no
// such link.
FileFailure keepByLink(Backup& into, int folder, const std::string& base, int fd,
                       const struct stat& file) {
    startBackup(into, folder, base);
    const std::string name = backupNameOf(base);
    removeStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        const std::string temporary = temporaryNameFor(name);
        if (linkat(folder, base.c_str(), folder, temporary.c_str(), 0) != 0) {
            if (errno == EEXIST) continue;
            // A link the system does not allow (another user's file where hard links are
            // protected, a file system without them): a copy does the same.
            if (errno == EPERM || errno == EACCES || errno == EMLINK || errno == EXDEV)
                return keepByCopy(into, folder, base, fd, file);
            return systemFailure(errno, FileStep::Opening, LinkNotKept);
        }
        // The name led to the file when the link was made: else the link is not the backup.
        struct stat linked;
        if (fstatat(folder, temporary.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(linked, file)) {
            unlinkat(folder, temporary.c_str(), 0);
            return refusedFailure(ErrPathFileAccess, LinkNotKept,
                                  "swapped for another file as it was kept");
        }
        return placeBackup(into, temporary);
    }
    return refusedFailure(ErrTooManyFiles, LinkNotKept, NoFreeName);
}

// Keeps the file's old times on its copy, as the link of the file itself keeps them.
void keepTimes(int fd, const struct stat& file) {
    const timespec times[2] = {file.st_atim, file.st_mtim};
    futimens(fd, times);
}

// Whether copy_file_range is refused for these files as such (another file system, a kernel
// or a file system without it), so that a plain copy does the same.
bool kernelCopyRefused(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == ETXTBSY || err == EPERM;
}

// Copies the file `fd` from `at` on to the end into `copy` by a read and a write per piece.
FileFailure copyByPieces(int fd, int copy, off_t at) {
    ByteBuffer piece;
    piece.reserve(CopyPiece);
    for (;;) {
        const Transfer read = readFullyAt(fd, piece.data(), CopyPiece, at);
        if (read.error != 0) return systemFailure(read.error, FileStep::Transferring, CopyReading);
        const Transfer written = writeFullyAt(copy, std::string_view(piece.data(), read.done), at);
        if (written.error != 0)
            return systemFailure(written.error, FileStep::Transferring, CopyWriting);
        at += static_cast<off_t>(read.done);
        if (read.done < CopyPiece) return {};
    }
}

// Copies the whole file `fd` into the new file `copy`: by the kernel (copy_file_range), which
// moves the bytes without bringing them through the program; by pieces where it is refused.
FileFailure copyWhole(int fd, int copy) {
    off_t at = 0;
    for (;;) {
        off_t from = at;
        off_t to = at;
        const ssize_t n = copy_file_range(fd, &from, copy, &to, CopyRange, 0);
        if (n == 0) return {};
        if (n > 0) {
            at += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (kernelCopyRefused(errno)) return copyByPieces(fd, copy, at);
        const int err = errno;
        return systemFailure(
            err, FileStep::Transferring,
            err == ENOSPC || err == EDQUOT || err == EFBIG ? CopyWriting : CopyReading);
    }
}

}  // namespace

FileFailure keepByCopy(Backup& into, int folder, const std::string& base, int fd,
                       const struct stat& file) {
    startBackup(into, folder, base);
    const std::string name = backupNameOf(base);
    removeStaleTemporaries(folder, name);
    std::string temporary;
    Descriptor copy = createTemporary(folder, name, temporary);
    if (!copy.isOpen()) {
        const int err = errno;
        // A folder that may not be written can hold no new file: the change goes without one.
        if (err == EACCES || err == EPERM || err == EROFS) {
            into.kept = Kept::Skipped;
            return {};
        }
        return systemFailure(err, FileStep::Opening, CopyCreating);
    }
    const auto failedWith = [&](FileFailure f) {
        copy.close();
        unlinkat(folder, temporary.c_str(), 0);
        return f;
    };
    if (const int err = giveAttributes(copy.get(), &file); err != 0)
        return failedWith(systemFailure(err, FileStep::Transferring, CopyCreating));
    if (const FileFailure f = copyWhole(fd, copy.get()); f.error != 0) return failedWith(f);
    keepTimes(copy.get(), file);
    if (::fsync(copy.get()) != 0)
        return failedWith(systemFailure(errno, FileStep::Transferring, CopyFlushing));
    if (const int err = copy.close(); err != 0 && err != EINTR)
        return failedWith(systemFailure(err, FileStep::Transferring, CopyFlushing));
    return placeBackup(into, temporary);
}

OldBytes backupStays(Backup& backup) {
    if (backup.placed && !backup.aside.empty()) unlinkat(backup.folder, backup.aside.c_str(), 0);
    const OldBytes old = backup.kept == Kept::Skipped ? OldBytes::NotKept : OldBytes::InBackup;
    backup = Backup{};
    return old;
}

void putBackupBack(Backup& backup) {
    if (backup.placed) {
        const std::string name = backupNameOf(backup.base);
        if (backup.hadPrevious) {
            renameat(backup.folder, backup.aside.c_str(), backup.folder, name.c_str());
        } else {
            unlinkat(backup.folder, name.c_str(), 0);
        }
        ::fsync(backup.folder);
    }
    backup = Backup{};  // one skipped too: the next change tries anew
}

namespace {

// Keeps the file as it is now as NAME.bak, once per run and name, before its first change: by
// a hard link of the file itself where it is replaced by rename, by a copy where it is changed
// in place. A missing file has none; a folder that may hold no new file has none either. The
// backup stays unconfirmed (the previous one aside) until the change is made.
ReplaceResult keepOldFile(Replacement& target) {
    if (!target.file.isOpen() || keptThisRun(target.run, target.name)) return {};
    const FileFailure f = target.strategy == WriteStrategy::Rename
                              ? keepByLink(target.backup, target.folder.get(), target.base,
                                           target.file.get(), target.opened)
                              : keepByCopy(target.backup, target.folder.get(), target.base,
                                           target.file.get(), target.opened);
    if (f) return {ReplaceOutcome::Failed, f};
    return {};
}

// The change was made: the backup made for it stays, the one before it goes, and the run notes
// the change with where the old bytes are.
void changeMade(Replacement& target) {
    OldBytes old = backupStays(target.backup);
    if (!target.file.isOpen()) old = OldBytes::NoneBefore;
    if (target.run != nullptr) noteChanged(target.run->changes, target.name, old);
}

// The change was not made: the NAME.bak before it is back, and a later change keeps anew.
ReplaceResult changeNotMade(Replacement& target, ReplaceResult result) {
    putBackupBack(target.backup);
    return result;
}

// ---- 6. by rename: the rename, the third look, the old file put back ----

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
    const bool stillThere = atName == nullptr ? nameStillLeadsToFile(target)
                                              : fstatat(target.folder.get(), target.base.c_str(),
                                                        &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                                    sameFile(named, *atName);
    if (!stillThere) return {ReplaceOutcome::Changed, {}};
    if (renameat(target.folder.get(), target.temporary.c_str(), target.folder.get(),
                 target.base.c_str()) != 0) {
        const int err = errno;
        // A sticky folder may refuse the rename over another user's file that may be written.
        refused = err != EROFS && refusedByFolder(target, err);
        if (refused) return {};
        return failedBy(err, FileStep::Opening, RenamingIntoPlace);
    }
    unlistTemporaryFile(target.folder.get(), target.temporary);
    target.temporary.clear();
    ::fsync(target.folder.get());  // the new file is in place and complete; this hastens the entry
    return {};
}

// The same once the new file has the name: the game may already be appending to it, so the
// lines go to its end as it is then (each write of the game's and this one whole), after any
// the game put there, never over them.
ReplaceResult carryOverAfterRename(int fd, ByteBuffer& contents, const std::string& appended) {
    if (appended.empty()) return {};
    if (!fitsSizeLimit(contents.size() + appended.size()))
        return failed(ErrDiskFull, SizeLimit, OverSizeLimit);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_APPEND) != 0)
        return failedBy(errno, FileStep::Transferring, WritingTemporary);
    const Transfer t = writeFully(fd, appended);
    if (t.error != 0) return failedBy(t.error, FileStep::Transferring, WritingTemporary);
    if (::fsync(fd) != 0) return failedBy(errno, FileStep::Transferring, FlushingTemporary);
    contents.append(appended);
    return {};
}

// Where the backup of this change is no link of the old file (an earlier change of the run made
// it), the old file is held under a temporary name of ours from before the rename until the third
// look has passed, so that it can still be put back itself. The name, or none where the folder
// allows no such link (its bytes are then what can be put back).
std::string holdOldFile(Replacement& target) {
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        std::string held = temporaryNameFor(target.base);
        if (linkat(target.folder.get(), target.base.c_str(), target.folder.get(), held.c_str(),
                   0) != 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        listTemporaryFile(target.folder.get(), held);
        struct stat linked;
        if (fstatat(target.folder.get(), held.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(linked, target.opened)) {
            unlinkat(target.folder.get(), held.c_str(), 0);
            unlistTemporaryFile(target.folder.get(), held);
            return {};
        }
        return held;
    }
    return {};
}

// The old file's temporary name removed (the file keeps NAME.bak or no name).
void letGoOfOldFile(const Replacement& target, std::string& held) {
    if (held.empty()) return;
    unlinkat(target.folder.get(), held.c_str(), 0);
    unlistTemporaryFile(target.folder.get(), held);
    held.clear();
}

// After the rename, the old file changed in another way than by whole lines: it goes back under
// the name. Where a name of this folder still leads to the old file itself (NAME.bak, its link
// made for this change, or the name it is held by), that name is renamed back over the name: the
// file the game holds open is the file again, so what it writes to it later is not lost; the
// NAME.bak before the change is put back too. Otherwise its bytes as they now are go back in a
// new file. Changed when they are back.
ReplaceResult putOldFileBack(Replacement& target, std::string& held) {
    struct stat old;
    struct stat renamed;
    if (fstat(target.file.get(), &old) != 0 || fstat(target.written.get(), &renamed) != 0) {
        letGoOfOldFile(target, held);
        changeMade(target);
        return failedBy(errno, FileStep::Transferring, ReadingUnderLock);
    }
    const std::string link = target.backup.placed ? backupNameOf(target.base) : held;
    struct stat linked;
    struct stat named;
    // As before the first rename, a window of a few system calls remains between these looks
    // and the rename, which replaces an entry of this folder only.
    if (!link.empty() &&
        fstatat(target.folder.get(), link.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(linked, old) &&
        fstatat(target.folder.get(), target.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(named, renamed)) {
        if (renameat(target.folder.get(), link.c_str(), target.folder.get(), target.base.c_str()) !=
            0) {
            const int err = errno;
            letGoOfOldFile(target, held);
            changeMade(target);
            return failedBy(err, FileStep::Opening, RenamingIntoPlace);
        }
        ::fsync(target.folder.get());
        if (link == held) {
            unlistTemporaryFile(target.folder.get(), held);
            held.clear();
        } else if (!target.backup.hadPrevious) {
            // NAME.bak became the file again: only a previous one is left to put back.
            target.backup.placed = false;
        }
        putBackupBack(target.backup);
        return {ReplaceOutcome::Changed, {}};
    }
    letGoOfOldFile(target, held);
    changeMade(target);
    if (static_cast<std::size_t>(old.st_size) > WholeFileLimit)
        return failed(ErrPathFileAccess, ReadingUnderLock, "larger than 64 MiB");
    std::string now(static_cast<std::size_t>(old.st_size), '\0');
    const Transfer t = readFullyAt(target.file.get(), now.data(), now.size(), 0);
    if (t.error != 0) return failedBy(t.error, FileStep::Transferring, ReadingUnderLock);
    now.resize(t.done);
    Descriptor fd;
    bool refused = false;
    ReplaceResult r = writeTemporary(target, now, fd, refused);
    if (r.outcome == ReplaceOutcome::Done && !refused) {
        lockNewFile(fd.get());
        r = renameIntoPlace(target, refused, &renamed);
    }
    if (refused)
        return failed(ErrPathFileAccess, RenamingIntoPlace, "its folder refused the rename");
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
    std::string held;
    if (expected != nullptr && target.file.isOpen() && !target.backup.placed)
        held = holdOldFile(target);
    // Locked before it takes the name, so that the lock stays on the name.
    if (!lockNewFile(fd.get())) {
        letGoOfOldFile(target, held);
        return changeNotMade(target, lockRefused(errno));
    }
    if (ReplaceResult r = renameIntoPlace(target, refused);
        refused || r.outcome != ReplaceOutcome::Done) {
        letGoOfOldFile(target, held);
        return changeNotMade(target, r);
    }
    target.written = std::move(fd);
    if (expected == nullptr) {
        changeMade(target);
        return {};
    }
    // Once more: lines the game appended to the old file up to the rename. The backup stays
    // unconfirmed until then, so that a change found here puts the old file itself back.
    const std::string carried(contents.substr(read));
    ReplaceResult r = lastLook(target, *expected, carried, appended, ReadingUnderLock);
    if (r.outcome == ReplaceOutcome::Changed) return putOldFileBack(target, held);
    letGoOfOldFile(target, held);
    changeMade(target);
    if (r.outcome != ReplaceOutcome::Done) return r;
    return carryOverAfterRename(target.written.get(), contents, appended);
}

// ---- 6. or in place: the old bytes kept, the new ones written over them, the old put back ----

// Puts back the old bytes over what was written, and the old length; false when the disk
// refuses that too.
bool putBack(int fd, std::string_view old) {
    return writeFullyAt(fd, old, 0, Cut::Never).error == 0 &&
           ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
}

// The bytes of the open file from `from` to its end now (none when it is no longer); the
// errno of a read that failed, or 0.
int bytesFrom(int fd, std::size_t from, std::string& into, Cut cut) {
    into.clear();
    struct stat now;
    if (fstat(fd, &now) != 0) return errno;
    const auto size = static_cast<std::size_t>(now.st_size);
    if (size <= from) return 0;
    if (size - from > WholeFileLimit) return EFBIG;
    into.resize(size - from);
    const Transfer t = readFullyAt(fd, into.data(), into.size(), static_cast<off_t>(from), cut);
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
        if (const int err = bytesFrom(fd, from, into, Cut::Never); err != 0) return err;
        if (into.empty() || into.ends_with("\r\n") || Clock::now() >= deadline) return 0;
        poll(nullptr, 0, 10);
    }
}

// In place, the disk refused even the putting back of the old bytes after a failure (`err`): the
// file is neither old nor new, and its backup holds the old bytes. Reported as "Disk full".
ReplaceResult notPutBack(Replacement& target, int err, FailurePlace step) {
    changeMade(target);
    FileFailure failure = systemFailure(err, FileStep::Transferring, step);
    failure.error = ErrDiskFull;
    return {ReplaceOutcome::Failed, failure};
}

// In place, the new contents written over the old bytes, once the first byte is written not to
// be cut short (Cut::Never): the contents from the first byte, what the game appended past
// `ownEnd` since (with `lookAgain`) and `tail` after them, the file cut to its length and
// flushed. The errno of the step that failed and its place, or 0.
struct InPlaceStep {
    int err = 0;
    FailurePlace place = InPlaceWriting;
};
InPlaceStep writeOverOldBytes(int fd, const ByteBuffer& contents, std::string& tail,
                              std::size_t ownEnd, bool lookAgain) {
    if (const int err = writeFullyAt(fd, contents.view(), 0, Cut::Never).error; err != 0)
        return {err};
    if (lookAgain) {
        // The last look: what the game appended since the bytes were read goes at the end too.
        std::string since;
        if (const int err = appendedSinceTheWrite(fd, ownEnd, since); err != 0) return {err};
        tail += since;
    }
    const auto end = static_cast<off_t>(contents.size() + tail.size());
    if (!tail.empty()) {
        if (!fitsSizeLimit(contents.size() + tail.size())) return {EFBIG};
        const auto at = static_cast<off_t>(contents.size());
        if (const int err = writeFullyAt(fd, tail, at, Cut::Never).error; err != 0) return {err};
    }
    if (ftruncate(fd, end) != 0 || ::fsync(fd) != 0) return {errno, InPlaceCutting};
    return {};
}

// Reserves the file's new length where it grows, so that a full disk fails before the first
// byte is written; the errno of a refusal, or 0 (also where the file system cannot reserve).
// Reserved, the file ends at the new length: `ownEnd` is moved there.
int reserveLength(int fd, std::size_t newSize, std::size_t oldSize, std::size_t& ownEnd) {
    if (newSize <= oldSize) return 0;
    const int err = posix_fallocate(fd, 0, static_cast<off_t>(newSize));
    if (err == 0) ownEnd = newSize;
    return err == EOPNOTSUPP || err == EINVAL ? 0 : err;
}

// In place: the last look, the backup (a copy), the old bytes kept, the new length reserved, the
// new contents written over the old ones, and on a failure the old bytes put back.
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
            return failed(ErrDiskFull, SizeLimit, OverSizeLimit);
        contents.append(appended);
        looked = expected->bytes.size() + appended.size();
    }
    // The old file, as it was, copied to NAME.bak before the first byte is written over it.
    if (ReplaceResult r = keepOldFile(target); r.outcome != ReplaceOutcome::Done) return r;
    const int fd = target.file.get();
    // The old bytes, to put back after a failure; with `expected`, those past the last look
    // are the game's, kept at the end of the new contents.
    std::string old;
    if (const int err = bytesFrom(fd, 0, old, Cut::ByTermination); err != 0)
        return changeNotMade(target, failedBy(err, FileStep::Transferring, InPlaceOldBytes));
    // The backup was made since the last look: a change meanwhile is a change, as before a
    // rename, and refuses the write.
    if (expected != nullptr && !stillAsLooked(old, expected->bytes.view(), appended))
        return changeNotMade(target, {ReplaceOutcome::Changed, {}});
    std::string tail;
    if (expected != nullptr && old.size() > looked) tail.assign(old, looked);
    // Where the file ends once the new contents are written, before the game adds to it.
    std::size_t ownEnd = std::max(old.size(), contents.size());
    if (const int err = reserveLength(fd, contents.size() + tail.size(), old.size(), ownEnd);
        err != 0) {
        // The reservation lengthened the file: it is cut back.
        if (ftruncate(fd, static_cast<off_t>(old.size())) != 0)
            return notPutBack(target, err, InPlaceReserving);
        return changeNotMade(target, failedBy(err, FileStep::Transferring, InPlaceReserving));
    }
    const InPlaceStep written = writeOverOldBytes(fd, contents, tail, ownEnd, expected != nullptr);
    if (written.err == 0) {
        contents.append(tail);
        changeMade(target);
        return {};
    }
    if (!putBack(fd, old)) return notPutBack(target, written.err, written.place);
    return changeNotMade(target, failedBy(written.err, FileStep::Transferring, written.place));
}

// ---- the steps in their order ----

// The lock, the checks, and by rename the new contents written and flushed to a temporary
// file; in place where the folder refuses a new file.
ReplaceResult prepare(Replacement& target, const ByteBuffer& contents,
                      const FileSnapshot* expected) {
    if (target.ready) return {};
    if (!fitsSizeLimit(contents.size())) return failed(ErrDiskFull, SizeLimit, OverSizeLimit);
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

FileFailure beginReplacement(std::string_view fileName, FileRun& run, Replacement& into) {
    releaseReplacement(into);
    into.name = std::string(fileName);
    into.run = &run;
    into.open = true;
    FileFailure f = openTarget(into);
    if (f) {
        f.file = into.name;
        releaseReplacement(into);
    }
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
    ReplaceResult r = prepare(target, contents, expected);
    if (r.outcome == ReplaceOutcome::Done) r = putInPlace(target, contents, expected);
    if (r.failure) r.failure.file = target.name;
    return r;
}

ReplaceResult prepareReplacement(Replacement& target, const ByteBuffer& contents) {
    ReplaceResult r = prepare(target, contents, nullptr);
    if (r.failure) r.failure.file = target.name;
    return r;
}

// ---- 7. the release ----

void releaseReplacement(Replacement& target) {
    target.open = false;
    // A backup whose change was never made (a failure, a termination signal) is taken back.
    if (target.folder.isOpen()) putBackupBack(target.backup);
    target.backup = Backup{};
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
