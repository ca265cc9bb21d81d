// What the console core asks of the operating system: one file per platform
// (posix.cpp, windows.cpp) implements these, and nothing else knows the
// platform.
#pragma once

#include <cstddef>
#include <string>

namespace console::sys {

// How the screen can be cleared, decided once when the console is taken.
enum class screen {
    none,    // not a terminal, or one that takes no escapes: never cleared
    ansi,    // a terminal that takes the escapes of console.cpp
    native,  // a console cleared through its own interface (clear_screen)
};

// Takes descriptors `in` and `out` (0 and 1 for the process's own) and tells
// what kind of screen `out` is.
screen attach(int in, int out);

// Reads up to `size` bytes, waiting as long as it takes. Returns the count,
// 0 at the end of input, or -1 on failure (see error).
long read(char* data, std::size_t size);

// Writes all of `data` to standard output, or to standard error when `err`
// is set, waiting as long as it takes. False on failure (see error). Text for
// standard error is UTF-8; the platform shows it as its readers expect.
bool write(const char* data, std::size_t size, bool err = false);

// Blanks a native console and homes its cursor; nothing for other screens.
void clear_screen();

// Gives back `count` bytes taken from a seekable input, so that whoever
// reads it next starts just after the last line used. Never fails loudly.
void unread(std::size_t count);

// Puts the console back as it was found, once the program is done.
void restore();

// The reason for the last failed read or write, in the system's words, as
// UTF-8.
std::string error();

}  // namespace console::sys
