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

#include <cerrno>
#include <string>
#include <string_view>

#include "common/program_end/failure.h"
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

// Which file: its device and inode. Two names or descriptors lead to the same file when these
// are equal; this is the one comparison of files in the programs.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
inline FileIdentity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return identityOf(a) == identityOf(b);
}

// What went wrong with a file, as the files layer answers it: nothing (error 0), or the fatal
// report's error number and the failing step's place, and for the line on standard error the
// file's name and the reason: the system's (`systemError`, an errno) or the refusal's. The
// programs decide what becomes of it (a fatal report, a finding of --check).
struct FileFailure {
    int error = 0;
    FailurePlace place{0, 0};
    std::string file;     // the name as the program names it ("ZELK.DAT")
    int systemError = 0;  // the errno of the call that failed, or 0
    std::string refusal;  // otherwise why the file was refused ("not a regular file")
    // For a program that answers some failures otherwise than by its fatal report (a command
    // for scripts refuses a missing file, and asks to be tried again after a lock wait):
    Refusal refused = Refusal::None;  // the door's refusal, where the door refused the file
    bool lockHeld = false;            // another program held the file's lock for the whole wait
    explicit operator bool() const { return error != 0; }
    // A termination signal cut the step short: the program ends by it.
    bool interrupted() const { return systemError == EINTR; }
    // The reason in words: the system's (strerror) or the refusal's.
    std::string reason() const;
};

// What the line beside the fatal report says of the failure: the file and the reason.
inline FailureCause causeOf(const FileFailure& failure) {
    return {failure.file, failure.reason(), failure.interrupted()};
}

// The steps whose system errors are mapped onto the report's error numbers.
enum class FileStep {
    Opening,       // an open or a create, a rename or a link into place
    Transferring,  // a read, write, flush, cut or reservation of an open file
    NamingBackup,  // the rename or link of a backup, which a sticky folder may refuse
};
// The one mapping of the system's errors (errno) onto the report's error numbers.
int reportedError(int err, FileStep step);
inline int openError(int err) {
    return reportedError(err, FileStep::Opening);
}
inline int transferError(int err) {
    return reportedError(err, FileStep::Transferring);
}
// A failure of a system call at `place`: the error `err` mapped for `step`.
FileFailure systemFailure(int err, FileStep step, FailurePlace place);
// A failure that is no system error: the error number, the place and the reason.
FileFailure refusedFailure(int error, FailurePlace place, std::string_view reason);

// The failure for a file the door did not open, at `place`, naming `name`. `mustExist`: the file
// is read, so that a missing one is "File not found" (a dangling link too); otherwise it was to
// be written.
FileFailure refusalFailure(const OpenedFile& refused, std::string_view name, bool mustExist,
                           FailurePlace place);
// The refusal's reason in words ("a link owned by another user", "not a regular file", ...), or
// the system's for a SystemError and a missing file.
std::string refusalReason(const OpenedFile& refused);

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
