// Names that the programs make beside a data file, in the folder that holds it: the folder of a
// file, temporary files of ours (a new file's contents before they take the name) and their
// attributes, and the name of the backup NAME.bak (replacement.h makes it).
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

// A fresh name for a temporary file of ours for `base`: base, ".new-" and six letters or digits
// from the kernel's random bytes. Any such name beside the file is ours, and one left over by a
// killed run is removed at the next rewrite. One that exists already is simply tried again.
std::string temporaryNameFor(const std::string& base);
// Whether `candidate` is such a name for `base`.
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

// ---- the backup's name ----

// "ZELK.DAT" gives "ZELK.DAT.bak".
std::string backupNameOf(std::string_view base);

// Removes the names of ours beside `base` that are links to `file` itself (NAME.bak, or a
// temporary name of it, left by a run killed between the link and the rename); returns the
// file's link count without them. Under the file's lock only.
nlink_t linksWithoutOurs(int folder, const std::string& base, const struct stat& file);

}  // namespace zelk
