// The text console: standard input and output as this program needs them.
//
// Output is queued and goes out in large writes; it is put out before every
// read that has to wait, before the process ends, and whenever the queue is
// full. Input is read in large blocks; a line is taken from the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// Input is read, and output written, in blocks of at most this many bytes.
constexpr std::size_t block = 1 << 16;

// Thrown by end() and fail(); main catches it and returns its status, so that
// a harness can run the program's loop without losing its own process.
struct ended {
    int status;
};

// Takes the console on descriptors `in` and `out` and forgets all earlier
// state. Decides, once, whether `out` is a terminal that takes escapes.
void open(int in, int out);

// Puts out all queued text. A failed write ends with status 1.
void flush();

// Queues `text` for output; a text longer than the queue goes out at once,
// after what was queued before it. Once a write has failed nothing more is
// queued. A failed write ends with status 1 (see fail).
void write(std::string_view text);

// Queues `value` in decimal, with a '-' where it is negative. Fails as
// write() does.
void number(std::int64_t value);

// Reads one line into `buf` without its line feed and without any carriage
// return, keeping only its first `keep` (> 0) bytes however long it is, and
// sets `text` to the bytes kept. A line ends only at its line feed, however
// the bytes arrive; input ends only at a read of no bytes. Bytes left before
// that end still make a last line, unless all of them are carriage returns.
// Returns false, with `text` empty, once input has ended. A failed read ends
// with status 1.
bool line(std::string_view& text, char* buf, std::size_t keep);

// Blanks the screen and homes the cursor, on a terminal only; elsewhere
// nothing is written.
void clear();

// Puts out queued text and ends with `status`. A seekable input is left just
// past the last whole line read, for whoever reads it next: the bytes of a
// line not yet ended are given back too. Never returns.
[[noreturn]] void end(int status);

// Reports "elapsed: <what>" once on stderr and ends with status 1, leaving
// the input as end() does.
[[noreturn]] void fail(std::string_view what);

}  // namespace console
