/*
 * Sends output to a POSIX file descriptor, answers the DOS detection call and joins argv into one
 * command tail.
 */
#include "dvstream/dv_posix.h"

#include <cerrno>
#include <unistd.h>

namespace dvstream {

bool FdOutput::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd_, bytes, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void AbsentPlatform::raiseInterrupt(std::uint8_t vector, DvRegisters& registers, DvStack&) {
    if (vector == 0x21 && registers.ax == 0x2B01) {
        // Only AL changes: makeWord takes the low byte first and AH is handed back in, so 2B01h
        // becomes 2BFFh.
        registers.ax = makeWord(0xFF, highByte(registers.ax));
    }
}

std::string commandTailOf(int argc, char** argv, int first) {
    std::string tail;
    for (int i = first; i < argc; ++i) {
        if (i != first) {
            tail += ' ';
        }
        tail += argv[i];
    }
    return tail;
}

} // namespace dvstream
