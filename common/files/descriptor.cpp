/*
 * Clears O_NONBLOCK but keeps the other status flags; if they can't be read, nothing changes.
 */
#include "common/files/descriptor.h"

#include <fcntl.h>

namespace zelk {

void clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace zelk
