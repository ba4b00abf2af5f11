// Whole files read and replaced safely, for the sequential text files.
//
// A file is opened by its name, letting the kernel follow symbolic links (so that its own link
// protections apply); the program never opens the target of a link that it resolved itself.
// Only regular files are read or replaced. Where the write starts from a read, the file
// replaced is always the file that was read, with the bytes that were read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/program_end/program_end.h"

namespace zelk {

// The largest text file that is read whole: far above any roster the game writes (50,000
// entries are about 4.4 MiB). A larger file is refused before it is read.
inline constexpr std::size_t WholeFileLimit = std::size_t{64} << 20;

// What one read of a whole file found: which file it was and its bytes.
struct FileSnapshot {
    dev_t device = 0;
    ino_t inode = 0;
    std::string bytes;
};

// True when both reads found the same file with the same bytes.
bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b);

// A failure as the fatal report shows it: the error number and the failing step's place
// (segment 1200, shared with the text files). Error 0: no failure.
struct FileFailure {
    int error = 0;
    FailurePlace place{0x1200, 0};
};

// The report's place of a failure of the safe writer.
inline FailurePlace placeOf(const FileFailure& failure) {
    return failure.place;
}

// Reads the whole of an existing regular file (at most WholeFileLimit bytes), acting on
// pending termination signals between pieces. Returns the failure, or error 0 with `into`
// filled.
FileFailure readWholeFile(std::string_view name, FileSnapshot& into);

// Makes the whole pages of a large buffer about to be filled present in one system call
// instead of one page fault each (a few microseconds apiece); small buffers are left alone.
// Nothing in the buffer changes.
void populatePages(char* from, std::size_t size);

// Whether the name still leads to the file of `read` and that file still holds its bytes
// (compared piece by piece, nothing kept). Returns the failure of the open or the read (as
// readWholeFile), or error 0 with `same` set.
FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same);

// How the new contents are put in place, decided once when the file is opened and changed
// only when the rename path is refused by the system.
enum class WriteStrategy {
    Rename,   // a temporary file beside it, flushed and renamed over the name
    InPlace,  // over the file itself (other hard links, or a folder that may not be written)
};

// A file opened for replacement.
struct Replacement {
    std::string name;       // as the caller gave it
    int file = -1;          // the existing file opened by its name; -1 while it is missing
    struct stat opened {};  // what `file` was when it was opened
    int folder = -1;        // the folder that holds the name of `file` (or the missing name)
    std::string base;       // that name inside `folder`
    WriteStrategy strategy = WriteStrategy::Rename;
    std::string temporary;  // the temporary file inside `folder` while it exists
};

// Opens `name` for replacement: an existing file must be a regular file that may be written;
// a missing one is created at the end (in a folder that may be written). Returns the failure,
// or error 0 with `into` set up (release it with releaseReplacement).
FileFailure beginReplacement(std::string_view name, Replacement& into);

enum class ReplaceOutcome {
    Done,     // the new contents are in place and on the disk
    Changed,  // the file is no longer the one expected: nothing was written
    InUse,    // another program held the lock for the whole wait: nothing was written
    Failed,   // see the failure; the old file is as it was (but see finishReplacement)
};

struct ReplaceResult {
    ReplaceOutcome outcome = ReplaceOutcome::Done;
    FileFailure failure;
};

// Puts `contents` in place under the file's lock. With `expected`, the name must still lead
// to that file and the file must still hold its bytes, checked under the lock. Without it, a
// file renamed over by another of our programs meanwhile is opened again and locked anew.
// Every outcome but Done leaves the old file exactly as it was, except one: in place, when
// the disk refuses even the putting back of the old bytes (reported as "Disk full").
ReplaceResult finishReplacement(Replacement& target, std::string_view contents,
                                const FileSnapshot* expected);

// Closes what the replacement holds and removes its temporary file; the target stays as it
// is. Leaves `target` empty; releasing an empty one does nothing.
void releaseReplacement(Replacement& target);

// Name of a temporary file for `base`: base, ".new-" and six letters or digits. Any such name
// beside the file is ours, and one left over by a killed run is removed at the next rewrite.
bool isTemporaryName(std::string_view base, std::string_view candidate);

}  // namespace zelk
