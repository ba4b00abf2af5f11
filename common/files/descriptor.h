// Small operations on the descriptors of open data files.
#pragma once

namespace zelk {

// Makes reads and writes on `fd` wait again. Files are opened with O_NONBLOCK so that a FIFO
// or device of a data file's name cannot hang the open itself; once it is known what was
// opened, the transfers must not return early.
void clearNonBlocking(int fd);

}  // namespace zelk
