// What the tables of failed calls share: the fault library (tests/e2e/preload/) fails the Nth
// call on a file and logs every call as "N NAME WHAT", the failed one followed by " failed".
#pragma once

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// The calls whose failure leaves the change whole and reported done: the flush of a folder
// after a rename (the name is in place; the flush only hastens it), a removal of a file of ours
// that is no longer needed (the next run removes it), and the release of a lock (closing the
// file releases it).
inline bool harmlessFailure(const std::string& call) {
    return call.starts_with("fsync folder") || call.starts_with("unlinkat") ||
           call.starts_with("flock file unlock");
}

// The error a call of the log meets: a full disk refuses writes, flushes and room (ENOSPC), a
// failing disk every call (EIO).
inline int errorFor(const std::string& call) {
    std::istringstream fields(call);
    std::string number, name;
    fields >> number >> name;
    for (const char* writing :
         {"write", "pwrite", "fsync", "posix_fallocate", "copy_file_range", "ftruncate"})
        if (name.starts_with(writing)) return ENOSPC;
    return EIO;
}

// The call that failed in a run's log, as "NAME WHAT", or "none".
inline std::string failedCallIn(const std::vector<std::string>& calls) {
    std::string failed = "none";
    for (const std::string& call : calls)
        if (call.ends_with(" failed")) failed = call.substr(call.find(' ') + 1);
    return failed;
}

}  // namespace e2e
