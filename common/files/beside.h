// Files that the programs make beside a data file, in the folder that holds it: temporary
// files of ours (a new file's contents before they take the name), their attributes, and
// the backup NAME.bak that keeps a file as it was before a run changed it.
//
// A backup holds one level: the file as it was before the run that changed it last. It is
// exactly the old bytes, with the old owner, group and mode where the system allows, and it
// takes its name by rename, never by writing through what has that name (another user's link
// called NAME.bak is replaced, never followed). It is on the disk before the change starts.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/files/data_file.h"

namespace zelk {

// ---- the folder of a file ----

// The folder that holds the name of the file opened by `name` as `identity` (through links,
// the folder of the file they lead to), and that name in it: false when it cannot be told for
// certain (what realpath names is not that same file).
bool locateFile(const std::string& name, const struct stat& identity, Descriptor& folder,
                std::string& base);

// ---- temporary files of ours ----

// Name of a temporary file for `base`: base, ".new-" and six letters or digits. Any such name
// beside the file is ours, and one left over by a killed run is removed at the next rewrite.
bool isTemporaryName(std::string_view base, std::string_view candidate);
// Creates a temporary file of ours for `base` inside the folder, its name into `name`;
// closed with errno set on failure.
Descriptor createTemporary(int folder, const std::string& base, std::string& name);
// Removes temporary files of ours for `base` left by a run that was killed. Only under the
// file's lock: a temporary file is created only under it, so none is in use now.
void removeStaleTemporaries(int folder, const std::string& base);
// Gives a new file the owner, group and permission bits of the file it replaces (`old`) where
// the system allows it, or a new file's (0666 less the umask) when there is none. An operator
// who may not give a file away becomes its owner; the group is kept where the operator belongs
// to it; the set-id bits are then dropped (they would now speak for another user). Returns 0,
// or the errno of a change the disk refused (the permission bits, or the owner for another
// reason than the operator's rights).
int giveAttributes(int fd, const struct stat* old);

// ---- backups ----

// "ZELK.DAT" gives "ZELK.DAT.bak".
std::string backupNameOf(std::string_view base);

// How a backup was made.
enum class Kept {
    Made,     // NAME.bak holds the file as it was, on the disk
    Skipped,  // the folder may not be written (a file may be): no backup can be made there
};

// A new NAME.bak in place whose change is not made yet: the previous NAME.bak (when there was
// one) is kept aside under a temporary name of ours until the change is made (confirmBackup
// lets it go) or fails before it changes the file (undoBackup puts it back). So a run that
// fails or is refused before it changes a file leaves that file's NAME.bak as it was.
struct PlacedBackup {
    bool placed = false;       // NAME.bak is the new backup
    bool hadPrevious = false;  // there was a NAME.bak before, now named `aside`
    bool movedAside = false;   // it was moved aside, not linked (the system allowed no link)
    std::string aside;
};

// Keeps the file `base` of `folder` (the name must lead to `file`, open as `fd`) as NAME.bak by
// a hard link of the file itself, made under a temporary name and renamed over NAME.bak: for a
// file about to be replaced by rename (it costs no copy); by a copy where the system allows no
// such link. The failure as the report gives it (the previous NAME.bak then as it was), or
// error 0 with the backup placed.
FileFailure keepByLink(int folder, const std::string& base, int fd, const struct stat& file,
                       Kept& kept, PlacedBackup& placed);
// Keeps the open file `fd` (`file`) as NAME.bak by a copy: for a file about to be changed in
// place. Copied from its first byte by the kernel (a plain copy where the system refuses that),
// with the file's times, to a temporary file, flushed, renamed over NAME.bak.
FileFailure keepByCopy(int folder, const std::string& base, int fd, const struct stat& file,
                       Kept& kept, PlacedBackup& placed);
// The change is made: the previous NAME.bak, kept aside, is let go.
void confirmBackup(int folder, PlacedBackup& placed);
// The change was not made (the file holds its old bytes): the previous NAME.bak is put back,
// or the new one removed where there was none.
void undoBackup(int folder, const std::string& base, PlacedBackup& placed);

// Removes the names of ours beside `base` that are links to `file` itself (NAME.bak, or a
// temporary name of it, left by a run killed between the link and the rename); returns the
// file's link count without them. Under the file's lock only.
nlink_t linksWithoutOurs(int folder, const std::string& base, const struct stat& file);

}  // namespace zelk
