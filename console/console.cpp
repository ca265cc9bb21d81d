// The console's own logic, the same on every platform: the output queue, the
// input block and the cutting of lines. system.h is all it knows of the
// operating system.
#include "console.h"

#include <cstring>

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

}  // namespace

namespace queue {

char buf[block];
std::size_t len = 0;
std::size_t room = block;

void write(std::string_view text) {
    if (broken) return;
    flush();
    if (text.size() > block) {
        put(text.data(), text.size());
        return;
    }
    std::memcpy(buf, text.data(), text.size());
    len = text.size();
    room = block - len;
}

}  // namespace queue

void open(int in, int out) {
    screen = sys::attach(in, out);
    ended_input = false;
    broken = false;
    in_pos = in_len = partial = 0;
    queue::len = 0;
    queue::room = block;
}

namespace {

// The number of decimal digits of `value`: four at a time, in a few
// comparisons each.
std::size_t width(std::uint64_t value) {
    for (std::size_t n = 1;; n += 4) {
        if (value < 10) return n;
        if (value < 100) return n + 1;
        if (value < 1000) return n + 2;
        if (value < 10000) return n + 3;
        value /= 10000;
    }
}

}  // namespace

char* digits(std::uint64_t value, char* out) {
    // Counted first, so that the digits can be written in place from the
    // last, two at a time, as they come.
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* const last = out + width(value);
    char* p = last;
    // Pairs of a value that fits 32 bits take 32-bit arithmetic, which is
    // quicker; a longer value gets there after a few 64-bit steps.
    while (value > UINT32_MAX) {
        const auto two = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--p = pairs[two + 1];
        *--p = pairs[two];
    }
    auto low = static_cast<std::uint32_t>(value);
    while (low >= 100) {
        const auto two = static_cast<std::size_t>(low % 100) * 2;
        low /= 100;
        *--p = pairs[two + 1];
        *--p = pairs[two];
    }
    if (low >= 10) {
        const auto two = static_cast<std::size_t>(low) * 2;
        *--p = pairs[two + 1];
        *--p = pairs[two];
    } else {
        *--p = static_cast<char>('0' + low);
    }
    return last;
}

void number(std::int64_t value) {
    // Unsigned, so that the most negative value has a magnitude too.
    auto size = static_cast<std::uint64_t>(value);
    char* p = reserve(24);
    if (value < 0) {
        size = 0 - size;
        *p++ = '-';
    }
    commit(digits(size, p));
}

void flush() {
    if (broken || queue::len == 0) return;
    put(queue::buf, queue::len);
    queue::len = 0;
    queue::room = block;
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

bool line(std::string& text, std::size_t keep) {
    text.resize(keep);
    std::string_view got;
    const bool ok = line(got, text.data(), keep);
    text.resize(got.size());
    return ok;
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
    queue::len = 0;
    queue::room = 0;
    std::string msg = "elapsed: ";
    msg.append(what);
    msg.push_back('\n');
    // stderr is the last resort: nothing can be done if it fails too.
    sys::write(msg.data(), msg.size(), true);
    leave();
    throw ended{1};
}

}  // namespace console
