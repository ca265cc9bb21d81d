// The console on POSIX systems: read(2) and write(2) on descriptors.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "console/system.h"

namespace console::sys {
namespace {

int in_fd = 0;
int out_fd = 1;
int last_error = 0;

// Waits until `fd` is ready, for descriptors left non-blocking by others.
// False when poll fails: trying again at once would only spin.
bool await(int fd, short events) {
    pollfd p{fd, events, 0};
    for (;;) {
        if (::poll(&p, 1, -1) >= 0) return true;
        if (errno != EINTR) {
            last_error = errno;
            return false;
        }
    }
}

}  // namespace

screen attach(int in, int out) {
    in_fd = in;
    out_fd = out;
    const char* term = std::getenv("TERM");
    const bool escapes = ::isatty(out) == 1 && term != nullptr && *term != '\0' &&
                         std::strcmp(term, "dumb") != 0;
    return escapes ? screen::ansi : screen::none;
}

long read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(in_fd, data, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (await(in_fd, POLLIN)) continue;
            return -1;
        }
        last_error = errno;
        return -1;
    }
}

bool write(const char* data, std::size_t size, bool err) {
    const int fd = err ? STDERR_FILENO : out_fd;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (await(fd, POLLOUT)) continue;
                return false;
            }
            last_error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void clear_screen() {}

void unread(std::size_t count) {
    // A pipe or a terminal says ESPIPE: what was read from it is gone anyway.
    if (count > 0) ::lseek(in_fd, -static_cast<off_t>(count), SEEK_CUR);
}

void restore() {}

std::string error() { return std::strerror(last_error); }

}  // namespace console::sys
