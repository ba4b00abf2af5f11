// The files a run has changed.
#include "common/program_end/changed_files.h"

namespace zelk {

// Keeps one record per file name, in order of first change, and words the list for a failure
// message. Noting a file looks its name up first, so a repeated name leaves the earlier record as
// it was.
const ChangedFile* findChanged(const ChangedFiles& changes, std::string_view name) {
    for (const ChangedFile& file : changes.files)
        if (file.name == name) return &file;
    return nullptr;
}

// The append may move the vector's elements, so a pointer from an earlier findChanged must not be
// used afterwards.
void noteChanged(ChangedFiles& changes, std::string_view name, OldBytes old) {
    if (findChanged(changes, name) == nullptr) changes.files.push_back({std::string(name), old});
}

std::string changesInWords(const ChangedFiles& changes) {
    if (changes.files.empty()) return "(no file was changed)";
    std::string words = "(changed: ";
    for (const ChangedFile& file : changes.files) {
        if (&file != &changes.files.front()) words += "; ";
        words += file.name;
        switch (file.old) {
            case OldBytes::InBackup:
                words += ", its old bytes in " + file.name + ".bak";
                break;
            case OldBytes::NotKept:
                words += ", without a backup";
                break;
            case OldBytes::NoneBefore:
                words += ", created by this run";
                break;
        }
    }
    return words + ")";
}

}  // namespace zelk
