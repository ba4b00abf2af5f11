// What a run has changed of the data files, and where their old bytes are: a value that the
// program holds for its whole run and passes to every change of a file, which notes itself here
// once it is made; the way out reads it (startProgram) to name the changes on standard error.
// A file is kept as NAME.bak once per run, before its first change: one noted here is not kept
// again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// Where the bytes that a changed file held before the run are.
enum class OldBytes {
    InBackup,    // in NAME.bak, kept before the first change
    NotKept,     // nowhere: the folder may not be written, so no backup could be made there
    NoneBefore,  // there were none: the run created the file
};

struct ChangedFile {
    std::string name;  // as the program names it ("ZELK.DAT")
    OldBytes old = OldBytes::InBackup;
};

struct ChangedFiles {
    std::vector<ChangedFile> files;  // each once, in the order of their first change
};

// The file `name` as noted, or null when the run has not changed it.
const ChangedFile* findChanged(const ChangedFiles& changes, std::string_view name);
// Notes the first change of `name` (a later one changes nothing).
void noteChanged(ChangedFiles& changes, std::string_view name, OldBytes old);

// The words that the line on standard error adds after a failure: "(no file was changed)", or
// "(changed: ZELK.TXT, its old bytes in ZELK.TXT.bak)" with each changed file named.
std::string changesInWords(const ChangedFiles& changes);

}  // namespace zelk
