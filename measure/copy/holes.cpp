/*
 * Hops with lseek from data to hole to data, adding up each gap before data and the one after the
 * last.
 */
#include "measure/copy/holes.h"

#include <cerrno>

#include <unistd.h>

namespace measure {

std::uint64_t holeBytes(int fd, std::uint64_t size) {
    std::uint64_t holes = 0;
    for (off_t at = 0; std::uint64_t(at) < size;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) holes += size - std::uint64_t(at);  // a hole to the end
            break;                                                  // else: cannot tell
        }
        holes += std::uint64_t(data - at);
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        // Without this, a failed call (-1) or an offset that stands still would repeat the loop.
        if (hole <= data) break;
        at = hole;
    }
    ::lseek(fd, 0, SEEK_SET);
    return holes;
}

}  // namespace measure
