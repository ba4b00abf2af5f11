// The one way to open a data file (ZELK.DAT, TAVOX.DAT, ZELK.TXT, MAIL.TXT), for reading and
// for writing, in both programs and in `zelkfix --check`; and the one mapping of the system's
// errors onto the programs' reports. Every rule about links and file types lives here, so that
// it guards every file at once:
//   - the kernel follows symbolic links (its own protections apply); the program never opens
//     a path that it resolved itself;
//   - because the kernel's link protection is off on many machines, its rule is applied here
//     too: in a sticky folder that others may write, a link is followed only when the operator
//     or the folder's owner owns it;
//   - only regular files: the name is opened with O_NONBLOCK and O_NOCTTY, so that a FIFO or a
//     terminal can neither hang the open nor adopt the program, and fstat then refuses
//     anything else;
//   - a file is created only as a new name in its folder (O_CREAT | O_EXCL), never through a
//     link, so a link that leads nowhere creates nothing anywhere;
//   - the door opens what it looked at: a name that is no link is opened with O_NOFOLLOW and
//     must give the file seen; through links, the file opened must be the end of the way as
//     seen, and the way is looked at again after the open. Any difference (a name swapped for
//     a link meanwhile) refuses the file, never a second open by the new way;
//   - what was opened is kept (device and inode) for the later checks that the name still
//     leads to it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/program_end/program_end.h"
#include "common/system/descriptor.h"

namespace zelk {

// Why the door did not open a file.
enum class Refusal {
    None,          // opened
    Missing,       // no file of that name
    DanglingLink,  // the name is a symbolic link that leads to no file
    ForeignLink,   // a link owned by another user in a shared sticky folder: not followed
    Swapped,       // the name led elsewhere when opened than when it was looked at
    NotRegular,    // a folder, a FIFO, a device or a socket (`identity` says which)
    SystemError,   // the system refused the open (`error`)
};

// What an open through the door gave.
struct OpenedFile {
    Descriptor fd;            // open (blocking again) when `refusal` is None
    struct stat identity {};  // what was opened, also for NotRegular
    Refusal refusal = Refusal::None;
    int error = 0;         // the errno of a SystemError
    bool created = false;  // openOrCreateDataFile made it: a new, empty file
    bool opened() const { return refusal == Refusal::None; }
};

// Opens an existing data file. `access` is O_RDONLY, O_WRONLY or O_RDWR.
OpenedFile openDataFile(std::string_view name, int access);
// The same, and a missing name is created empty (mode 0666 less the umask) as a new entry of
// its folder. When the name appears meanwhile (the game has just created it) it is opened once
// more without creating; a name that is still a link that leads nowhere is refused.
OpenedFile openOrCreateDataFile(std::string_view name, int access);

// A failure as the fatal report shows it: the error number and the failing step's place.
// Error 0: no failure.
struct FileFailure {
    int error = 0;
    FailurePlace place{0, 0};
};

// The report for a file the door did not open. `mustExist`: the file is read, so that a
// missing one is "File not found" (a dangling link too); otherwise it was to be written.
int refusalError(const OpenedFile& refused, std::string_view name, bool mustExist);
// The report for an open or a create that the system refused (errno).
int openError(int err);
// The report for a read, write, flush or cut of an open file that the system refused (errno).
int transferError(int err);

// ---- folders and new files, for the replacement of whole files ----

// The folder `path` (a folder, opened to act inside it), or a closed descriptor with errno set.
Descriptor openFolder(const std::string& path);
// A new file `name` inside `folder` (never an existing name, never through a link), for
// reading and writing, mode 0600 until the caller sets it; closed with errno set on failure.
Descriptor createInFolder(int folder, const std::string& name);

// The folder part and the last part of a path ("." and the path when it has no slash).
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

}  // namespace zelk
