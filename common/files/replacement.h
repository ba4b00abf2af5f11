// Whole files replaced safely, for the sequential text files, and the backup NAME.bak that a
// change makes first (the cell file's records, written in place, share it).
//
// A replacement is a value its caller holds from beginReplacement to releaseReplacement (or
// the end of its scope); it owns what the change holds: the old file open and locked, its
// folder, the temporary file with the new contents, the backup put in place for the change. Its
// temporary file is on the program's list (temporary_files.h) while it exists, so that every way
// out removes it, a termination signal's included; the old file is then as it was. Every step
// answers with what happened (errors as values, naming the file); nothing here ends the
// program. Where the new contents are made from a read, the file replaced is always the file
// that was read, with the bytes that were read.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/files/beside.h"
#include "common/files/data_file.h"
#include "common/files/file_run.h"
#include "common/files/whole_file.h"

namespace zelk {

// ---- the backup: NAME.bak, made for one change ----
//
// A backup holds one level: the file as it was before the run that changed it last. It is
// exactly the old bytes, with the old owner, group and mode where the system allows, and it
// takes its name by rename, never by writing through what has that name (another user's link
// called NAME.bak is replaced, never followed). It is on the disk before the change starts.
// Until the change is made, the previous NAME.bak (when there was one) is kept aside under a
// temporary name of ours: backupStays lets it go once the change is made, putBackupBack puts it
// back when the change fails before it touches the file. So a run that fails or is refused
// before it changes a file leaves that file's NAME.bak as it was.

// How a backup was made.
enum class Kept {
    Made,     // NAME.bak holds the file as it was, on the disk
    Skipped,  // the folder may not be written (a file may be): no backup can be made there
};

// The backup of one change, from the moment it is made until the change is made or not: a value
// its owner holds (a replacement, the cell file for its first record written) beside the
// folder's descriptor, which stays open while the backup is placed.
struct Backup {
    int folder = -1;   // the folder that holds the file (its owner's descriptor)
    std::string base;  // the file's name in it
    Kept kept = Kept::Made;
    bool placed = false;       // NAME.bak is the new backup, and the change is not made yet
    bool hadPrevious = false;  // there was a NAME.bak before, now named `aside`
    bool movedAside = false;   // it was moved aside, not linked (the system allowed no link)
    std::string aside;
};

// Keeps the open file `fd` (`file`, named `base` in `folder`) as NAME.bak by a copy: for a file
// about to be changed in place. Copied from its first byte by the kernel (a plain copy where the
// system refuses that), with the file's times, to a temporary file, flushed, renamed over
// NAME.bak. The failure as the report gives it (the previous NAME.bak then as it was), or error
// 0 with `into` placed (or Skipped, in a folder that may not be written).
FileFailure keepByCopy(Backup& into, int folder, const std::string& base, int fd,
                       const struct stat& file);
// The change is made: the backup stays and the previous NAME.bak, kept aside, goes. Where the
// file's old bytes are now, for the run's record (in NAME.bak, or nowhere when Skipped).
OldBytes backupStays(Backup& backup);
// The change was not made (the file holds its old bytes): the previous NAME.bak is put back, or
// the new one removed where there was none. A backup skipped, or none, is forgotten: the next
// change makes its own.
void putBackupBack(Backup& backup);

// ---- the replacement ----

// How the new contents are put in place, decided once when the file is opened and changed
// only when the rename path is refused by the system.
enum class WriteStrategy {
    Rename,   // a temporary file beside it, flushed and renamed over the name
    InPlace,  // over the file itself (other hard links, or a folder that may not be written)
};

// A file opened for replacement: it owns the file and its lock, the temporary file with the new
// contents, and the backup made for the change.
struct Replacement {
    Replacement() = default;
    ~Replacement();  // releases it
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    bool open = false;       // from beginReplacement to its release (also by the program's end)
    std::string name;        // as the caller gave it
    FileRun* run = nullptr;  // what the run has changed, and its step between lock tries
    Descriptor file;         // the existing file opened by its name, locked; closed while missing
    struct stat opened {};   // what `file` was when it was opened
    Descriptor folder;       // the folder that holds the name of `file` (or the missing name)
    std::string base;        // that name inside `folder`
    WriteStrategy strategy = WriteStrategy::Rename;
    bool folderWritable = false;
    std::string temporary;         // the temporary file inside `folder` while it has that name
    Descriptor prepared;           // that file, written and flushed, until it takes the name
    std::size_t preparedSize = 0;  // the bytes it holds
    bool ready = false;            // locked, and (by rename) the new contents in `prepared`
    Backup backup;                 // NAME.bak made for this change, until the change is made
    Descriptor written;            // the new file, open and locked until the release
};

// Opens `name` for replacement through the door: an existing file must be a regular file that
// may be written; a missing one is created at the end (in a folder that may be written; a
// link that leads nowhere is refused). The change is noted in `run` once it is made, and each
// file is kept as NAME.bak once per run. Returns the failure, or nothing with `into` open.
FileFailure beginReplacement(std::string_view name, FileRun& run, Replacement& into);

enum class ReplaceOutcome {
    Done,     // the new contents are in place and on the disk
    Changed,  // the file is no longer the one expected: nothing was written
    InUse,    // another program held the lock for the whole wait: nothing was written
    Failed,   // see the failure (interrupted(): a termination signal); the old file is as it
              // was (but see finishReplacement)
};

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::Done;
    FileFailure failure;
};

// Puts `contents` in place under the file's lock, in steps: the lock, the new contents
// written, the last look at the old file, the backup (above), the new contents put in place.
// The backup takes its name only after the new contents are written and flushed, right before
// they take the file's place; the NAME.bak before it is put back on any failure before that.
// Without `expected`, a file renamed over by another of our programs meanwhile is opened again and
// locked anew. With `expected`, the name must still lead to that file, and at the last look, just
// before the new file takes the name, and once more just after, the old file must still hold its
// bytes: where it holds them followed by whole lines (the game has appended players), those
// lines are carried over to the end of the new file and of `contents` (a last line still being
// written is waited for a moment, and never carried in part); any other change is
// Changed: before the rename nothing is put in place, after it the old file's bytes as they
// now are are put back under the name.
// In place, the old bytes read after the backup is made must still be those of the last look
// (with only lines appended after them), or nothing is written (Changed); the last look comes
// right before the file is given its final length: bytes the game appended past what was
// looked at before are kept at the end.
// Every outcome but Done leaves the file as it was (or, after the rename, as the old file
// then was) and its NAME.bak as it was, except one: in place, when the disk refuses even the
// putting back of the old bytes (reported as "Disk full"; NAME.bak then holds them).
ReplaceResult finishReplacement(Replacement& target, ByteBuffer& contents,
                                const FileSnapshot* expected);

// The first steps of finishReplacement, for a change of several files: the lock taken and,
// by rename, the new contents written to the temporary file and flushed, so that a file whose
// new contents cannot be written (a full disk) fails before any file of the change is touched
// and before any backup is made. finishReplacement then goes on from there with the same
// contents. The failure, or error 0 (InUse and Changed as finishReplacement has them).
ReplaceResult prepareReplacement(Replacement& target, const ByteBuffer& contents);

// Closes what the replacement holds and removes its temporary file; the target stays as it
// is. Leaves `target` empty; releasing an empty one does nothing.
void releaseReplacement(Replacement& target);

}  // namespace zelk
