// The cell file ZELK.DAT: record access through the door and the descriptor kit.
#include "common/files/cell_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/files/file_lock.h"

namespace zelk {

namespace {

// Failure places of the cell file (segment 2000).
constexpr FailurePlace OpenWhileOpen{0x2000, 0x0010};
constexpr FailurePlace OpenRefused{0x2000, 0x0020};
constexpr FailurePlace ReadBadNumber{0x2000, 0x0030};
constexpr FailurePlace ReadNotOpen{0x2000, 0x0038};
constexpr FailurePlace ReadFailed{0x2000, 0x0040};
constexpr FailurePlace WriteBadNumber{0x2000, 0x0050};
constexpr FailurePlace WriteNotOpen{0x2000, 0x0058};
constexpr FailurePlace WriteFailed{0x2000, 0x0060};
constexpr FailurePlace LockNotOpen{0x2000, 0x0068};
constexpr FailurePlace LockTimedOut{0x2000, 0x0070};
constexpr FailurePlace LockFailed{0x2000, 0x0078};
constexpr FailurePlace LockReopenRefused{0x2000, 0x0080};
constexpr FailurePlace BackupFolder{0x2000, 0x0090};    // the folder of the file, for its backup
constexpr FailurePlace ChangeFlushing{0x2000, 0x00A0};  // a change of records flushed to the disk
constexpr FailurePlace ChangeUnread{0x2000, 0x00A8};    // a record of a change not read before

// A failure of the cell file that is no system error.
FileFailure cellFailure(int error, FailurePlace place, std::string_view reason) {
    FileFailure failure = refusedFailure(error, place, reason);
    failure.file = CellFileName;
    return failure;
}

// A system call on the cell file that failed with `err`.
FileFailure cellSystemFailure(int err, FileStep step, FailurePlace place) {
    FileFailure failure = systemFailure(err, step, place);
    failure.file = CellFileName;
    return failure;
}

bool accessRefused(const OpenedFile& file) {
    return file.refusal == Refusal::SystemError &&
           (file.error == EACCES || file.error == EPERM || file.error == EROFS);
}

// Opens ZELK.DAT as CellFile::open describes, or (not `mayCreate`) as openExisting does.
OpenedFile openCellFile(bool mayCreate) {
    OpenedFile file = openDataFile(CellFileName, O_RDWR);
    if (!mayCreate) return file;
    if (file.refusal == Refusal::Missing) {
        file = openOrCreateDataFile(CellFileName, O_RDWR);
    } else if (accessRefused(file)) {
        // Reduced access: a file that may only be read can still be viewed, and the first
        // write then fails; one that may only be written can still take records.
        file = openDataFile(CellFileName, O_WRONLY);
        if (accessRefused(file)) file = openDataFile(CellFileName, O_RDONLY);
    }
    return file;
}

off_t recordOffset(std::int32_t n) {
    return static_cast<off_t>(n - 1) * static_cast<off_t>(CellRecordSize);
}

std::string_view bytesOf(const CellRecordBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Makes the file opened the cell file, or answers the refusal with the cell file closed.
FileFailure adopt(CellFile& cells, OpenedFile file, FailurePlace refused) {
    if (!file.opened()) {
        cells.close();
        return refusalFailure(file, CellFileName, !cells.mayCreate, refused);
    }
    // A file this run created has no earlier state to keep.
    if (file.created && file.identity.st_size == 0 && cells.run != nullptr)
        noteChanged(cells.run->changes, CellFileName, OldBytes::NoneBefore);
    cells.fd = std::move(file.fd);
    cells.identity = file.identity;
    cells.knownLength = file.identity.st_size;
    cells.lastNumber = 0;
    return {};
}

// The file's length after a read that stopped `done` bytes into a record at `start`.
off_t lengthAfterShortRead(const CellFile& cells, off_t start, std::size_t done) {
    // The read ended at the end of the file: there it lies.
    if (done > 0) return start + static_cast<off_t>(done);
    // Wholly beyond the end: what was last seen holds while it does not say otherwise.
    if (cells.knownLength >= 0 && cells.knownLength <= start) return cells.knownLength;
    struct stat info;
    return fstat(cells.fd.get(), &info) == 0 ? info.st_size : -1;
}

// A write of record n stopped after `done` of its bytes (the disk took no more): puts back
// what the record held when it was read, so that no record is left half old and half new.
// False when the file may now hold other bytes than before the write.
bool undoPartialWrite(CellFile& cells, std::int32_t n, off_t start, std::size_t done) {
    if (done == 0) return true;
    if (cells.lastNumber != n) return false;
    std::size_t restore = done;
    if (cells.lastFileLength >= 0) {
        const off_t inside = cells.lastFileLength > start ? cells.lastFileLength - start : 0;
        restore = std::min(done, static_cast<std::size_t>(inside));
        // The write made the file longer: cut it back to where it ended.
        struct stat info;
        if (fstat(cells.fd.get(), &info) == 0 && info.st_size == start + static_cast<off_t>(done)) {
            if (ftruncate(cells.fd.get(), cells.lastFileLength) != 0) return false;
        }
    }
    // Nothing more can be done when this fails too; the failure is answered.
    return writeFullyAt(cells.fd.get(), bytesOf(cells.lastBytes).substr(0, restore), start,
                        Cut::Never)
               .error == 0;
}

// Puts back what the records of the change held, the last written first; false when a write
// of that fails too (every one is still tried) or the file cannot be flushed after them.
bool putBackChange(CellFile& cells) {
    bool whole = true;
    for (auto r = cells.written.rbegin(); r != cells.written.rend(); ++r)
        whole =
            writeFullyAt(cells.fd.get(), bytesOf(r->before), recordOffset(r->number), Cut::Never)
                    .error == 0 &&
            whole;
    if (!cells.written.empty()) whole = fdatasync(cells.fd.get()) == 0 && whole;
    cells.written.clear();
    return whole;
}

// Keeps ZELK.DAT as it is as ZELK.DAT.bak, by a copy beside the file actually opened: before
// the run's first record written that changes the file (under the lock, so that no other
// program of ours changes it meanwhile). A file opened for reading only takes no record, so it is
// not kept: its first write fails as before.
FileFailure keepBeforeFirstWrite(CellFile& cells) {
    // Kept already: by this run, or for the change under way.
    if (keptThisRun(cells.run, CellFileName) || cells.backup.placed ||
        cells.backup.kept == Kept::Skipped)
        return {};
    if ((fcntl(cells.fd.get(), F_GETFL) & O_ACCMODE) == O_RDONLY) return {};
    std::string base;
    if (!locateFile(CellFileName, cells.identity, cells.backupFolder, base)) {
        cells.close();
        return cellFailure(ErrPathFileAccess, BackupFolder,
                           "the folder that holds it cannot be told for certain");
    }
    if (FileFailure f = keepByCopy(cells.backup, cells.backupFolder.get(), base, cells.fd.get(),
                                   cells.identity)) {
        cells.close();
        f.file = CellFileName;
        return f;
    }
    return {};
}

// The first change is made: the backup stays, and the run notes the change.
void changeMade(CellFile& cells) {
    const OldBytes old = backupStays(cells.backup);
    cells.backupFolder.close();
    if (cells.run != nullptr) noteChanged(cells.run->changes, CellFileName, old);
}

// No change was made: the backup before this run's is back.
void changeNotMade(CellFile& cells) {
    putBackupBack(cells.backup);
    cells.backupFolder.close();
}

}  // namespace

FileFailure CellFile::openOrCreate() {
    if (isOpen()) return cellFailure(ErrFileAlreadyOpen, OpenWhileOpen, "opened twice");
    mayCreate = true;
    return adopt(*this, openCellFile(mayCreate), OpenRefused);
}

FileFailure CellFile::openExisting() {
    if (isOpen()) return cellFailure(ErrFileAlreadyOpen, OpenWhileOpen, "opened twice");
    mayCreate = false;
    return adopt(*this, openCellFile(mayCreate), OpenRefused);
}

FileFailure CellFile::lock() {
    if (!isOpen()) return cellFailure(ErrBadFileNameOrNumber, LockNotOpen, "not open");
    // The name leads to another file now (one renamed over it, or none at all): the records
    // written from here on belong in that one, so it replaces the open file.
    FileFailure reopened;
    const FollowedLock held =
        lockFollowingName(fd, LockKind::Exclusive, AT_FDCWD, CellFileName,
                          run != nullptr ? run->betweenTries : nullptr, [this, &reopened] {
                              reopened = adopt(*this, openCellFile(mayCreate), LockReopenRefused);
                              return reopened;
                          });
    if (held.failure) return held.failure;
    switch (held.outcome) {
        case LockOutcome::Held:
            if (isOpen()) return {};
            break;
        case LockOutcome::Interrupted:
            return cellSystemFailure(EINTR, FileStep::Transferring, LockTimedOut);
        case LockOutcome::TimedOut: {
            // Another holder kept it for the whole wait: the report for a lock conflict.
            close();
            FileFailure failure =
                cellFailure(ErrPermissionDenied, LockTimedOut,
                            "its lock held by another program for the whole wait");
            failure.lockHeld = true;
            return failure;
        }
        case LockOutcome::Failed:
        case LockOutcome::Moved:
            break;
    }
    const int err = errno;
    close();
    FileFailure failure =
        cellFailure(ErrPermissionDenied, LockFailed, "its name kept leading to another file");
    if (held.outcome == LockOutcome::Failed) failure.systemError = err;
    return failure;
}

void CellFile::unlock() {
    if (isOpen()) unlockFile(fd.get());
}

FileFailure CellFile::readRecord(std::int32_t n, CellRecord& into) {
    if (n <= 0) return cellFailure(ErrBadRecordNumber, ReadBadNumber, "no record 0 or below");
    if (!isOpen()) return cellFailure(ErrBadFileNameOrNumber, ReadNotOpen, "not open");
    CellRecordBytes bytes{};  // what lies beyond the end of the file stays zero
    const off_t start = recordOffset(n);
    const Transfer t = readFullyAt(fd.get(), reinterpret_cast<char*>(bytes.data()), bytes.size(),
                                   start, changing ? Cut::Never : Cut::ByTermination);
    if (t.error != 0) {
        close();
        return cellSystemFailure(t.error, FileStep::Transferring, ReadFailed);
    }
    lastNumber = n;
    lastBytes = bytes;
    lastFileLength = -1;
    if (t.done < bytes.size()) {
        lastFileLength = lengthAfterShortRead(*this, start, t.done);
        knownLength = lastFileLength;
    }
    into = decodeCellRecord(bytes);
    return {};
}

FileFailure CellFile::writeRecord(std::int32_t n, const CellRecord& record) {
    if (n <= 0) return cellFailure(ErrBadRecordNumber, WriteBadNumber, "no record 0 or below");
    if (!isOpen()) return cellFailure(ErrBadFileNameOrNumber, WriteNotOpen, "not open");
    const CellRecordBytes bytes = encodeCellRecord(record);
    // A write that would put back what the file holds changes nothing: it is not made, so that
    // the file (its time too) stays as it is, and nothing is kept.
    if (lastNumber == n && lastFileLength < 0 && lastBytes == bytes) return {};
    // A change puts back what its records held: each must have been read whole just before.
    if (changing && (lastNumber != n || lastFileLength >= 0))
        return cellFailure(ErrBadRecordNumber, ChangeUnread, "not read whole before the change");
    if (FileFailure f = keepBeforeFirstWrite(*this)) return f;
    const off_t start = recordOffset(n);
    // A record is written whole or undone before a termination signal is acted on.
    const Transfer t = writeFullyAt(fd.get(), bytesOf(bytes), start, Cut::Never);
    if (t.error != 0) {
        // A file left as it was keeps the backup it had; one changed, the new one.
        const bool partUndone = undoPartialWrite(*this, n, start, t.done);
        if (putBackChange(*this) && partUndone) {
            changeNotMade(*this);
        } else {
            changeMade(*this);
        }
        close();
        return cellSystemFailure(t.error, FileStep::Transferring, WriteFailed);
    }
    if (changing) {
        written.push_back({n, lastBytes});
    } else {
        changeMade(*this);
    }
    const off_t end = start + static_cast<off_t>(bytes.size());
    if (knownLength >= 0) knownLength = std::max(knownLength, end);
    return {};
}

void CellFile::beginChange() {
    changing = true;
    written.clear();
}

FileFailure CellFile::finishChange() {
    changing = false;
    if (written.empty()) return {};
    written.clear();
    if (::fdatasync(fd.get()) != 0) {
        const int err = errno;
        changeMade(*this);  // the records are written: the backup stays
        close();
        return cellSystemFailure(err, FileStep::Transferring, ChangeFlushing);
    }
    changeMade(*this);
    return {};
}

void CellFile::close() {
    // A change left part-way is undone, and a backup made for a write that never came (or
    // for a change undone) is taken back.
    if (!written.empty() && fd.isOpen() && !putBackChange(*this)) {
        changeMade(*this);
    } else {
        changeNotMade(*this);
    }
    written.clear();
    changing = false;
    lastNumber = 0;
    knownLength = -1;
    fd.close();  // never retried: the descriptor is gone either way
}

}  // namespace zelk
