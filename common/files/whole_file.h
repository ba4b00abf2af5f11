// Whole files read at once, for the sequential text files: what was read (which file, which
// bytes) is kept, so that a later write can be made only if the file still is that file with
// those bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/files/byte_buffer.h"
#include "common/files/data_file.h"

namespace zelk {

// The largest text file that is read whole: far above any roster the game writes (50,000
// entries are about 4.4 MiB). A larger file is refused before it is read.
inline constexpr std::size_t WholeFileLimit = std::size_t{64} << 20;

// What one read of a whole file found: which file it was and its bytes.
struct FileSnapshot {
    dev_t device = 0;
    ino_t inode = 0;
    ByteBuffer bytes;
};

// Reads the whole of an existing regular file (at most WholeFileLimit bytes) through the
// door, acting on pending termination signals between pieces. Returns the failure, or error 0
// with `into` filled.
FileFailure readWholeFile(std::string_view name, FileSnapshot& into);

// Whether the name still leads to the file of `read` and that file still holds its bytes
// (compared piece by piece, nothing kept). Returns the failure of the open or the read (as
// readWholeFile), or error 0 with `same` set.
FileFailure fileStillHolds(std::string_view name, const FileSnapshot& read, bool& same);

// Whether the open file holds exactly `expected`, read from its first byte piece by piece.
// Returns 0, or the errno of a read that failed.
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

// Makes the whole pages of a large buffer about to be filled present in one system call
// instead of one page fault each (a few microseconds apiece); small buffers are left alone.
// Nothing in the buffer changes.
void populatePages(char* from, std::size_t size);

}  // namespace zelk
