#include "console.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// Escape sequences sent, and only when standard output is a terminal and
// TERM is set and not "dumb" (decided once, in open):
//   ESC [ H   cursor to the top-left corner  } together: clear(), at
//   ESC [ 2 J erase the whole screen         } start-up and on C
// Nothing else is ever sent; a pipe, a file or a dumb terminal gets no ESC.

namespace console {
namespace {

constexpr std::size_t block = 1 << 16;

int in_fd = 0;
int out_fd = 1;
bool in_tty = false;
bool escapes = false;
bool ended_input = false;  // once seen, end of input stays seen
bool tail_is_last = false; // the block in hand ends the input (Ctrl-D on a tty)
bool broken = false;       // a write failed: report once, write no more

char in_buf[block];
std::size_t in_pos = 0;
std::size_t in_len = 0;
char out_buf[block];
std::size_t out_len = 0;

// Waits until `fd` is ready, for descriptors left non-blocking by others.
void await(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

void put(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(out_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                await(out_fd, POLLOUT);
                continue;
            }
            broken = true;
            fail(std::string("write error: ") + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Refills the input block; false at end of input.
bool refill() {
    for (;;) {
        const ssize_t n = ::read(in_fd, in_buf, block);
        if (n > 0) {
            in_pos = 0;
            in_len = static_cast<std::size_t>(n);
            // A terminal hands over one line per read; one that lacks its line
            // feed was sent by Ctrl-D, which also means no more input follows.
            tail_is_last = in_tty && in_buf[in_len - 1] != '\n';
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            await(in_fd, POLLIN);
            continue;
        }
        fail(std::string("read error: ") + std::strerror(errno));
    }
}

}  // namespace

void open(int in, int out) {
    in_fd = in;
    out_fd = out;
    in_tty = ::isatty(in) == 1;
    const char* term = std::getenv("TERM");
    escapes = ::isatty(out) == 1 && term != nullptr && *term != '\0' &&
              std::strcmp(term, "dumb") != 0;
    ended_input = false;
    tail_is_last = false;
    broken = false;
    in_pos = in_len = 0;
    out_len = 0;
}

void write(std::string_view text) {
    if (broken) return;
    if (text.size() > block - out_len) {
        flush();
        if (text.size() > block) {
            put(text.data(), text.size());
            return;
        }
    }
    std::memcpy(out_buf + out_len, text.data(), text.size());
    out_len += text.size();
}

void number(std::int64_t value) {
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, value);
    write(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
}

void flush() {
    if (broken || out_len == 0) return;
    put(out_buf, out_len);
    out_len = 0;
}

bool line(std::string& text, std::size_t keep) {
    text.clear();
    if (ended_input) return false;
    bool started = false;
    for (;;) {
        if (in_pos == in_len) {
            flush();  // the user must see the prompt before we wait
            if (!refill()) {
                ended_input = true;
                return started;
            }
        }
        started = true;
        const char* p = in_buf + in_pos;
        const char* stop = in_buf + in_len;
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
        if (lf != nullptr) stop = lf;
        // Past `keep` bytes the rest of the line cannot change the answer.
        for (; p < stop && text.size() < keep; ++p) {
            if (*p != '\r') text.push_back(*p);
        }
        in_pos = static_cast<std::size_t>(stop - in_buf);
        if (lf != nullptr) {
            ++in_pos;
            return true;
        }
        if (tail_is_last) {
            ended_input = true;
            return true;
        }
    }
}

void clear() {
    if (escapes) write("\x1b[H\x1b[2J");
}

void end(int status) {
    flush();
    throw ended{status};
}

void fail(std::string_view what) {
    if (!broken) flush();  // a failing flush reports its own error instead
    broken = true;
    out_len = 0;
    std::string msg = "elapsed: ";
    msg.append(what);
    msg.push_back('\n');
    // stderr is the last resort: nothing can be done if it fails too.
    const char* p = msg.data();
    std::size_t left = msg.size();
    while (left > 0) {
        const ssize_t n = ::write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    throw ended{1};
}

}  // namespace console
