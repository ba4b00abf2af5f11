// What the program holds for the files layer for its whole run and passes to every file it opens
// for a change: the record of what the run has changed (its backups among it), and the program's
// own step between the tries of a lock wait. The files layer keeps no state of its own.
#pragma once

#include "common/files/file_lock.h"
#include "common/program_end/changed_files.h"

namespace zelk {

struct FileRun {
    ChangedFiles changes;
    BetweenTries betweenTries = nullptr;
};

}  // namespace zelk
