// Whole files read at once, for the sequential text files: what was read (which file, which
// bytes) is kept, so that a later write can be made only if the file still is that file with
// those bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/files/byte_buffer.h"
#include "common/files/data_file.h"
#include "common/files/file_lock.h"

namespace zelk {

// The largest text file that is read whole: far above any roster the game writes (50,000
// entries are about 4.4 MiB). A larger file is refused before it is read.
inline constexpr std::size_t WholeFileLimit = std::size_t{64} << 20;

// What one read of a whole file found: which file it was and its bytes.
struct FileSnapshot {
    FileIdentity identity;
    ByteBuffer bytes;
};

// Reads the whole of an existing regular file (at most WholeFileLimit bytes) through the
// door. Returns the failure (a termination signal cuts it short: interrupted()), or nothing
// with `into` filled.
FileFailure readWholeFile(std::string_view name, FileSnapshot& into);

// Reads an open file from its offset into `into`: its `length` (as it was when opened) and on
// while it grows, until more than `limit` bytes are held or the end is seen. Returns 0, or the
// errno of a read that failed or that a termination signal cut short (with `into` emptied).
int readOpenFile(int fd, std::size_t length, std::size_t limit, ByteBuffer& into);

// Opens an existing file read-only through the door and takes its shared lock, the name
// followed (lockFollowingName): a change in progress by another of our programs, which holds the
// exclusive lock, is never seen half done. `opened` holds the refusal of the door (also as the
// failure), or the file, locked. A lock not had within the wait is "Permission denied".
FileFailure openLockedForReading(std::string_view name, BetweenTries between, OpenedFile& opened);
// Reads the open file from its position up to `limit` bytes, handing each piece to `take`, in
// pieces of 64 KiB. Returns 0, or the errno of a read that failed or was cut short.
int readInPieces(int fd, std::uint64_t limit, const std::function<void(std::string_view)>& take);

// Whether the name still leads to the file of `read` and that file still holds its bytes
// (compared piece by piece, nothing kept). Returns the failure of the open or the read (as
// readWholeFile), or nothing with `same` set.
FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same);

// Whether the open file holds exactly `expected`, read from its first byte piece by piece.
// Returns 0, or the errno of a read that failed (or EINTR: a termination signal).
int compareWithFile(int fd, std::string_view expected, bool& same);

// What an open file holds, compared with the bytes it is expected to hold.
enum class Holding {
    Same,      // exactly those bytes
    Appended,  // those bytes, then whole lines: what a game that appends players has added
    Partial,   // those bytes, then more that do not end with a line end (yet)
    Changed,   // anything else
};
// Compares the open file, from its first byte, with `expected` followed by `more`. Appended
// when the file holds them and then more, those bytes expected being empty or ending with CR
// LF and the rest ending with CR LF (whole lines); the rest is then in `appended` (for Partial
// too). Returns 0, or the errno of a read that failed.
int compareForAppend(int fd, std::string_view expected, std::string_view more, Holding& holding,
                     std::string& appended);

// How long a line that the game is still writing (Partial) is waited for.
inline constexpr int PartialLineWaitMs = 1000;
// compareForAppend, looked at again every few milliseconds while the file holds a partial last
// line, for at most PartialLineWaitMs: a line the game writes in more than one write is then
// seen whole. Still partial after the wait: Partial.
int lookForAppend(int fd, std::string_view expected, std::string_view more, Holding& holding,
                  std::string& appended);

// Whether the name still leads to the file of `read` and that file holds its bytes, or them and
// whole lines appended since (lookForAppend). The failure of the open or the read (as
// readWholeFile), or error 0 with `holds` set.
FileFailure fileStillHoldsOrAppended(std::string_view name, const FileSnapshot& read, bool& holds);

// Asks the system to back a large buffer about to be filled with huge pages (2 MiB), where it
// makes them on request: megabytes of fresh memory come in far faster with one page fault and
// one page taken per 2 MiB than per 4 KiB. Nothing in the buffer changes.
void askForHugePages(char* from, std::size_t size);

}  // namespace zelk
