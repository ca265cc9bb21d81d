// The console's own logic, the same on every platform: the output queue, the
// input block and the cutting of lines. system.h is all it knows of the
// operating system.
#include "console.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "console/system.h"

// Escape sequences sent, and only to a screen that takes them (decided once,
// in open: on POSIX a terminal whose TERM is set and not "dumb", on Windows a
// console that accepts virtual-terminal processing):
//   ESC [ H   cursor to the top-left corner  } together: clear(), at
//   ESC [ 2 J erase the whole screen         } start-up and on C
// Nothing else is ever sent; a pipe, a file or a dumb terminal gets no ESC.

namespace console {
namespace {

sys::screen screen = sys::screen::none;
bool ended_input = false;  // once seen, end of input stays seen
bool broken = false;       // a write failed: report once, write no more (room is 0)

// The output queue.
char out_buf[block];
std::size_t out_len = 0;       // bytes queued
std::size_t out_room = block;  // bytes that may still be queued; 0 once a write failed

char in_buf[block];
std::size_t in_pos = 0;
std::size_t in_len = 0;
std::size_t partial = 0;  // bytes of a line not yet ended, taken from earlier blocks

// fail() with the system's reason: apart, so that the paths that can fail
// need no room for the message.
[[noreturn]] void fail_because(const char* what) {
    fail(what + sys::error());
}

void put(const char* data, std::size_t size) {
    if (!sys::write(data, size)) {
        broken = true;
        fail_because("write error: ");
    }
}

// Refills the input block; false at end of input, which only a read of no
// bytes means (a terminal may hand over a line in any number of pieces).
bool refill() {
    const long n = sys::read(in_buf, block);
    if (n < 0) fail_because("read error: ");
    in_pos = 0;
    in_len = static_cast<std::size_t>(n);
    return n > 0;
}

// Leaves the input where the next reader of a shared file should start:
// just past the last whole line, so a line not yet ended is given back too.
void leave() {
    sys::unread(in_len - in_pos + partial);
    in_pos = in_len;
    partial = 0;
    sys::restore();
}

// The rest of write(): the queue is put out first, and a text longer than
// the queue goes out at once. Kept out of write(), so that write() stays
// small enough to be inlined into its callers.
[[gnu::noinline]] void spill(std::string_view text) {
    if (broken) return;
    flush();
    if (text.size() > block) {
        put(text.data(), text.size());
        return;
    }
    std::memcpy(out_buf, text.data(), text.size());
    out_len = text.size();
    out_room = block - out_len;
}

}  // namespace

void open(int in, int out) {
    screen = sys::attach(in, out);
    ended_input = false;
    broken = false;
    in_pos = in_len = partial = 0;
    out_len = 0;
    out_room = block;
}

void write(std::string_view text) {
    // The quick path, small enough to be inlined where the build optimises
    // across files: most texts are short and fit in the room left.
    if (text.size() > out_room) return spill(text);
    char* const to = out_buf + out_len;
    out_len += text.size();
    out_room -= text.size();
    std::memcpy(to, text.data(), text.size());
}

void number(std::int64_t value) {
    // A sign and every digit that an int64_t can have.
    char text[1 + std::numeric_limits<std::int64_t>::digits10 + 1];
    const auto made = std::to_chars(std::begin(text), std::end(text), value);
    write({text, static_cast<std::size_t>(made.ptr - text)});
}

void flush() {
    if (broken || out_len == 0) return;
    put(out_buf, out_len);
    out_len = 0;
    out_room = block;
}

bool line(std::string_view& text, char* buf, std::size_t keep) {
    std::size_t size = 0;
    text = {};
    if (ended_input) return false;
    for (;;) {
        if (in_pos == in_len) {
            flush();  // the user must see the prompt before we wait
            if (!refill()) {
                ended_input = true;
                partial = 0;  // what is left is the last line, or no line
                // Bytes after the last line feed are a line, unless all of
                // them were carriage returns.
                text = {buf, size};
                return size > 0;
            }
        }
        const char* p = in_buf + in_pos;
        const char* stop = in_buf + in_len;
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
        if (lf != nullptr) stop = lf;
        // Past `keep` bytes the rest of the line cannot change the answer.
        for (; p < stop && size < keep; ++p) {
            if (*p != '\r') buf[size++] = *p;
        }
        if (lf != nullptr) {
            in_pos = static_cast<std::size_t>(lf - in_buf) + 1;
            partial = 0;
            text = {buf, size};
            return true;
        }
        partial += in_len - in_pos;
        in_pos = in_len;
    }
}

void clear() {
    if (screen == sys::screen::ansi) {
        write("\x1b[H\x1b[2J");
    } else if (screen == sys::screen::native) {
        flush();  // what stands before the clear must be gone with it
        sys::clear_screen();
    }
}

void end(int status) {
    flush();
    leave();
    throw ended{status};
}

void fail(std::string_view what) {
    if (!broken) flush();  // a failing flush reports its own error instead
    broken = true;
    out_len = 0;
    out_room = 0;
    std::string msg = "elapsed: ";
    msg.append(what);
    msg.push_back('\n');
    // stderr is the last resort: nothing can be done if it fails too.
    sys::write(msg.data(), msg.size(), true);
    leave();
    throw ended{1};
}

}  // namespace console
