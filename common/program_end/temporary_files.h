// The temporary files of ours that exist right now, each from its creation until it takes its
// name or is removed: the one list that every way out of the program empties, a termination
// signal's included, so that none outlives the run. The files layer's values fill and empty it
// (git's list of temporary files is the model); nothing else of the program is kept here.
#pragma once

#include <string_view>

namespace zelk {

// `name` inside the folder open as `folder`, which stays open while the file is listed.
void listTemporaryFile(int folder, std::string_view name);
// Takes the file off the list: it has taken its name, or has been removed.
void unlistTemporaryFile(int folder, std::string_view name);
// Removes every listed file and empties the list: for the way out.
void removeTemporaryFiles();

}  // namespace zelk
