// The list of the temporary files that exist now.
#include "common/program_end/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelk {

namespace {

struct Listed {
    int folder;
    std::string name;
};

// Made at the first call, so no caller can reach the list before it is constructed.
std::vector<Listed>& listed() {
    static std::vector<Listed> files;
    return files;
}

}  // namespace

void listTemporaryFile(int folder, std::string_view name) {
    listed().push_back({folder, std::string(name)});
}

void unlistTemporaryFile(int folder, std::string_view name) {
    std::vector<Listed>& files = listed();
    // Folder and name must both match; a pair that is not listed changes nothing.
    std::erase_if(files, [&](const Listed& f) { return f.folder == folder && f.name == name; });
}

void removeTemporaryFiles() {
    // The result is ignored: a file that cannot be removed does not keep the others.
    for (const Listed& f : listed()) unlinkat(f.folder, f.name.c_str(), 0);
    listed().clear();
}

}  // namespace zelk
