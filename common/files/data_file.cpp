// The door to the data files: the link rule, regular files only, creation of new names only,
// and the mapping of the system's errors onto the programs' reports. The only source of the
// programs, with the descriptor kit below it, that opens or creates a file.
#include "common/files/data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace zelk {

namespace {

constexpr int MaxLinkDepth = 40;

// Makes reads and writes wait again once it is known that a regular file was opened: the
// open itself was non-blocking only so that a FIFO or device could not hang it.
void clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// What the look at a name found before it was opened: the first link on the way (if any) and
// the file at the end of the way (if any), each as lstat saw it.
struct Look {
    bool linked = false;  // the name itself is a symbolic link
    struct stat link {};  // that link
    bool found = false;   // the way ends at an entry that is no link
    struct stat end {};   // that entry: the file the open must give
};

// Applies the rule of protected symbolic links to every link on the way from `name` (the
// kernel applies it too where it is switched on): in a folder that is sticky and may be
// written by others, a link is followed only when its owner is the operator or the folder's
// owner. False when a link is refused. Links are only looked at here, never opened.
bool linksMayBeFollowed(const std::string& name, Look& look) {
    look = Look{};
    std::string path = name;
    std::vector<char> to(PATH_MAX + 1);
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return true;
        if (!S_ISLNK(st.st_mode)) {
            look.found = true;
            look.end = st;
            return true;
        }
        if (depth == 0) {
            look.linked = true;
            look.link = st;
        }
        struct stat folder;
        if (stat(folderOf(path).c_str(), &folder) != 0) return false;
        const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
        if (shared && st.st_uid != geteuid() && st.st_uid != folder.st_uid) return false;
        const ssize_t n = readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) return false;
        std::string next(to.data(), static_cast<std::size_t>(n));
        path = next[0] == '/' ? next : folderOf(path).append("/").append(next);
    }
    return true;  // the kernel ends a longer chain with ELOOP
}

// The file opened is the one looked at: the end of the way as it was seen, and, through links,
// the way looked at once more now leads there by the same first link. Whatever changed in
// between (a name swapped for a link, a link for another) refuses the file; it is never opened
// again by the new way.
bool openedWhatWasLookedAt(const std::string& name, const Look& look, const struct stat& opened) {
    if (look.found && !sameFile(look.end, opened)) return false;
    if (!look.linked) return true;
    Look again;
    return linksMayBeFollowed(name, again) && again.linked && sameFile(again.link, look.link) &&
           again.found && sameFile(again.end, opened);
}

bool isDanglingLink(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Takes a descriptor just opened with O_NONBLOCK: kept when it holds a regular file.
void adopt(int fd, OpenedFile& into) {
    Descriptor held(fd);
    if (fstat(fd, &into.identity) != 0) {
        into.refusal = Refusal::SystemError;
        into.error = errno;
        return;
    }
    if (!S_ISREG(into.identity.st_mode)) {
        into.refusal = Refusal::NotRegular;
        return;
    }
    clearNonBlocking(fd);
    into.refusal = Refusal::None;
    into.fd = std::move(held);
}

// An open that the system refused: what it says about the name.
void refused(const std::string& name, int err, OpenedFile& into) {
    if (err == ENOENT) {
        into.refusal = isDanglingLink(name) ? Refusal::DanglingLink : Refusal::Missing;
    } else if (err == ENXIO || err == EISDIR) {
        // A FIFO without a reader, a socket, a device without its driver, or a folder asked
        // for writing.
        into.refusal = Refusal::NotRegular;
        stat(name.c_str(), &into.identity);
    } else {
        into.refusal = Refusal::SystemError;
        into.error = err;
    }
}

bool folderExists(const std::string& name) {
    struct stat st;
    return stat(folderOf(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

OpenedFile openDataFile(std::string_view fileName, int access) {
    const std::string name(fileName);
    OpenedFile result;
    Look look;
    if (!linksMayBeFollowed(name, look)) {
        result.refusal = Refusal::ForeignLink;
        return result;
    }
    // A name that was no link when looked at is opened as no link: one that has become a link
    // since is refused by the system (ELOOP), never followed.
    const int noFollow = look.linked ? 0 : O_NOFOLLOW;
    const int fd = ::open(name.c_str(), access | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP && !look.linked) {
            result.refusal = Refusal::Swapped;
            return result;
        }
        refused(name, err, result);
        return result;
    }
    struct stat opened;
    if (fstat(fd, &opened) == 0 && !openedWhatWasLookedAt(name, look, opened)) {
        ::close(fd);
        result.refusal = Refusal::Swapped;
        return result;
    }
    adopt(fd, result);
    return result;
}

OpenedFile openOrCreateDataFile(std::string_view fileName, int access) {
    OpenedFile result = openDataFile(fileName, access);
    if (result.refusal != Refusal::Missing) return result;
    const std::string name(fileName);
    // O_EXCL: a new entry of the folder, never the target of a link.
    const int fd =
        ::open(name.c_str(), access | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        adopt(fd, result);
        result.created = result.opened();
        return result;
    }
    if (errno != EEXIST) {
        refused(name, errno, result);
        return result;
    }
    // Someone made the name meanwhile: opened as it now is, once.
    result = openDataFile(fileName, access);
    if (result.refusal == Refusal::Missing) {
        result.refusal = Refusal::SystemError;
        result.error = ENOENT;
    }
    return result;
}

std::string FileFailure::reason() const {
    if (systemError != 0) return std::strerror(systemError);
    return std::string(refusal);
}

FileFailure systemFailure(int err, FileStep step, FailurePlace place) {
    FileFailure failure;
    failure.error = reportedError(err, step);
    failure.place = place;
    failure.systemError = err;
    return failure;
}

FileFailure refusedFailure(int error, FailurePlace place, std::string_view reason) {
    FileFailure failure;
    failure.error = error;
    failure.place = place;
    failure.refusal = reason;
    return failure;
}

std::string refusalReason(const OpenedFile& refused) {
    switch (refused.refusal) {
        case Refusal::None:
            return "";
        case Refusal::Missing:
            return std::strerror(ENOENT);
        case Refusal::DanglingLink:
            return "a link that leads nowhere";
        case Refusal::ForeignLink:
            return "a link owned by another user";
        case Refusal::Swapped:
            return "swapped for another file as it was opened";
        case Refusal::NotRegular:
            return "not a regular file";
        case Refusal::SystemError:
            break;
    }
    return std::strerror(refused.error);
}

FileFailure refusalFailure(const OpenedFile& refused, std::string_view name, bool mustExist,
                           FailurePlace place) {
    FileFailure failure;
    failure.place = place;
    failure.file = std::string(name);
    failure.refused = refused.refusal;
    switch (refused.refusal) {
        case Refusal::None:
            return {};
        case Refusal::Missing:
            failure.error =
                mustExist && folderExists(std::string(name)) ? ErrFileNotFound : ErrPathNotFound;
            failure.systemError = ENOENT;
            return failure;
        case Refusal::DanglingLink:
            failure.error = mustExist ? ErrFileNotFound : ErrPathFileAccess;
            failure.refusal = "a link that leads nowhere";
            return failure;
        case Refusal::ForeignLink:
            failure.error = ErrPathFileAccess;
            failure.refusal = "a link owned by another user";
            return failure;
        case Refusal::Swapped:
            failure.error = ErrPathFileAccess;
            failure.refusal = "swapped for another file as it was opened";
            return failure;
        case Refusal::NotRegular:
            failure.error = ErrPathFileAccess;
            failure.refusal = "not a regular file";
            return failure;
        case Refusal::SystemError:
            break;
    }
    failure.error = openError(refused.error);
    failure.systemError = refused.error;
    return failure;
}

namespace {

// How the system's errors read in the report, per step: an open or a rename, a transfer of an
// open file, and a backup's name (a sticky folder refusing it over another user's NAME.bak is a
// sharing conflict). Any error not listed is the step's `otherwise`.
struct ErrorRow {
    int err;
    int opening;
    int transferring;
    int namingBackup;
};

constexpr ErrorRow ErrorRows[] = {
    {ENOENT, ErrPathNotFound, ErrDeviceIo, ErrPathNotFound},
    {ENOTDIR, ErrPathNotFound, ErrDeviceIo, ErrPathNotFound},
    {EMFILE, ErrTooManyFiles, ErrDeviceIo, ErrTooManyFiles},
    {ENFILE, ErrTooManyFiles, ErrDeviceIo, ErrTooManyFiles},
    // No room for the entry of a file being created; no room for the bytes.
    {ENOSPC, ErrTooManyFiles, ErrDiskFull, ErrTooManyFiles},
    {EDQUOT, ErrTooManyFiles, ErrDiskFull, ErrTooManyFiles},
    {EFBIG, ErrPathFileAccess, ErrDiskFull, ErrPathFileAccess},
    {EAGAIN, ErrPermissionDenied, ErrPermissionDenied, ErrPermissionDenied},
    {EBUSY, ErrPermissionDenied, ErrDeviceIo, ErrPermissionDenied},
    {ETXTBSY, ErrPermissionDenied, ErrPermissionDenied, ErrPermissionDenied},
    {EIO, ErrDeviceIo, ErrDeviceIo, ErrDeviceIo},
    // A transfer the access mode does not allow.
    {EBADF, ErrPathFileAccess, ErrPathFileAccess, ErrPathFileAccess},
    {EISDIR, ErrPathFileAccess, ErrPathFileAccess, ErrPathFileAccess},
    {EACCES, ErrPathFileAccess, ErrPathFileAccess, ErrPermissionDenied},
    {EPERM, ErrPathFileAccess, ErrPathFileAccess, ErrPermissionDenied},
    {EROFS, ErrPathFileAccess, ErrPathFileAccess, ErrPathFileAccess},
};

// ELOOP, ENXIO, ENAMETOOLONG, ... on opening; any other failure of the disk on a transfer.
constexpr ErrorRow Otherwise{0, ErrPathFileAccess, ErrDeviceIo, ErrPathFileAccess};

}  // namespace

int reportedError(int err, FileStep step) {
    ErrorRow row = Otherwise;
    for (const ErrorRow& r : ErrorRows)
        if (r.err == err) row = r;
    switch (step) {
        case FileStep::Opening:
            return row.opening;
        case FileStep::Transferring:
            return row.transferring;
        case FileStep::NamingBackup:
            break;
    }
    return row.namingBackup;
}

Descriptor openFolder(const std::string& path) {
    return Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor createInFolder(int folder, const std::string& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zelk
