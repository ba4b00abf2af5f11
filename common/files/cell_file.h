// The cell file ZELK.DAT: headerless 313-byte records, record n for cell n.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/files/cell_record.h"
#include "common/files/data_file.h"
#include "common/files/file_run.h"
#include "common/files/replacement.h"

namespace zelk {

inline constexpr const char* CellFileName = "ZELK.DAT";

// The cell file: a value the program holds (at most one per program, always ZELK.DAT of the
// current folder), closed or open. Every open goes through the door (data_file.h); every step
// answers with what happened, naming the file, and closes the file first when it fails with a
// system error or a short write. Movable, never copied.
struct CellFile {
    // A closed cell file of the program's run: its changes are noted in `run`, and the file is
    // kept as ZELK.DAT.bak before the run's first change of it.
    explicit CellFile(FileRun& forRun) : run(&forRun) {}
    ~CellFile() { close(); }
    CellFile(CellFile&&) noexcept = default;
    CellFile& operator=(CellFile&&) noexcept = default;
    CellFile(const CellFile&) = delete;
    CellFile& operator=(const CellFile&) = delete;

    // Opens ZELK.DAT in the current folder for reading and writing (created empty as a new name
    // of the folder when missing; falls back to writing-only, then reading-only access). "File
    // already open" while it is open.
    FileFailure openOrCreate();
    // The same for a change of the records it holds (a command for scripts): a missing ZELK.DAT is
    // refused, never created (also when the name is found missing as the lock is taken), and
    // the file must allow reading and writing.
    FileFailure openExisting();
    bool isOpen() const { return fd.isOpen(); }
    // Reads record n into `into`; bytes beyond the end of the file read as zero bytes.
    FileFailure readRecord(std::int32_t n, CellRecord& into);
    // Writes the 313 bytes of the record as record n, straight to the file; nothing when the
    // record was just read with exactly those bytes (the file, its times too, stays as it is).
    FileFailure writeRecord(std::int32_t n, const CellRecord& record);
    // Takes the advisory lock on ZELK.DAT (the bounded wait of lockFile), so that a read and the
    // write that follows it, or a whole repair pass, are not interleaved with another of our
    // programs; closing the file releases it. When the name has meanwhile been given to another
    // file, that file is opened in place of the old one first. A lock that cannot be had is
    // "Permission denied", the file closed. The caller sends what the screen shows first: the
    // wait may take seconds.
    FileFailure lock();
    // Releases the lock; the file stays open.
    void unlock();
    // A change of several records, made whole or not at all as far as the disk allows: from
    // beginChange to finishChange every record written must have been read whole right before
    // (readRecord), and is remembered with the bytes it held; no read or write is cut short by
    // a termination signal. A failure, or the file closed before finishChange, puts back every
    // record written, and then the NAME.bak before the change too (where a record cannot be
    // put back, the backup stays and the run notes the change).
    void beginChange();
    // The records of the change flushed to the disk; the backup made for it stays, and the run
    // notes the change. Nothing when no record was written.
    FileFailure finishChange();
    // Closes the file; does nothing when it is not open.
    void close();

    // ---- the open file's state ----
    bool mayCreate = true;    // a missing ZELK.DAT is created (open), or refused (openExisting)
    Descriptor fd;            // ZELK.DAT, closed while the cell file is
    struct stat identity {};  // what `fd` holds
    FileRun* run = nullptr;   // the program's run
    // The file's length as last seen (opened, read to its end, written): a record read wholly
    // beyond it needs no further look at the file. -1: not known.
    off_t knownLength = -1;
    // The record last read, kept only to undo a write that fails part-way (never to answer a
    // read): its bytes as they were on disk, and the file's length when the record reached past
    // the end of the file (-1 when it lay wholly inside).
    std::int32_t lastNumber = 0;
    CellRecordBytes lastBytes{};
    off_t lastFileLength = -1;
    // ZELK.DAT.bak made before the run's first change of the file, until that change is made:
    // the folder it is in, and the backup with the previous one kept aside (replacement.h).
    Descriptor backupFolder;
    Backup backup;
    // The change of several records under way (beginChange), and the records it has written
    // with the bytes they held.
    struct WrittenRecord {
        std::int32_t number = 0;
        CellRecordBytes before{};
    };
    bool changing = false;
    std::vector<WrittenRecord> written;
};

}  // namespace zelk
