// What the program holds for the files layer for its whole run and passes to every file it opens
// for a change: the record of what the run has changed (its backups among it), and the program's
// own step between the tries of a lock wait. The files layer keeps no state of its own.
#pragma once

#include <string_view>

#include "common/files/file_lock.h"
#include "common/program_end/changed_files.h"

namespace zelk {

struct FileRun {
    ChangedFiles changes;
    BetweenTries betweenTries = nullptr;
};

// The run has changed `name` already: the file was kept as NAME.bak before that change, and is
// not kept again.
inline bool keptThisRun(const FileRun* run, std::string_view name) {
    return run != nullptr && findChanged(run->changes, name) != nullptr;
}

}  // namespace zelk
