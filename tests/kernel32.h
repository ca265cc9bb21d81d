// A model of the kernel32 functions that the console layer calls, as
// Microsoft documents them for Windows itself (wine differs in places). It
// takes the place of kernel32's imports in the test build: the program calls
// them through the pointers __imp_ReadFile and so on, which kernel32.cpp
// defines. While a machine is started, the process's standard handles (and
// descriptors 0, 1 and 2) are the machine's; every other handle goes to
// the real functions.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace model {

enum class kind {
    console,  // input: keys typed in turn; output: a screen buffer
    pipe,     // input: what a writer wrote, then its end
    file,     // a disk file, which has a file pointer
    nul,      // the NUL device: a character device but no console
};

// A console screen buffer, as GetConsoleScreenBufferInfo shows it.
struct screen {
    SHORT width = 80;
    SHORT height = 300;
    SMALL_RECT window{0, 0, 79, 24};
    COORD cursor{0, 0};
    WORD colour = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    DWORD mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    bool takes_vt = true;              // false: before Windows 10, VT is refused
    std::vector<wchar_t> cells;        // width * height, made by start()
    std::vector<WORD> colours;         // likewise
    std::vector<SMALL_RECT> windows;   // every window that SetConsoleWindowInfo set
    int fills = 0;                     // calls of FillConsoleOutputCharacterA
    std::string escape;                // an escape sequence begun and not yet ended
    // The text of row `y`, its trailing blanks cut.
    std::string row(int y) const;
};

// One of the standard handles.
struct stream {
    kind is = kind::pipe;
    // Input: what there is to read. At a console, the keys in turn: '\n' is
    // Enter, '\x1a' Ctrl-Z and '\x03' Ctrl-C.
    std::string data;
    std::size_t pos = 0;     // next byte to read; for a file, its file pointer
    std::size_t piece = 0;   // pipe input: the writer's writes, in bytes (0: all at once)
    bool empty_writes = false;  // pipe input: the writer also writes nothing before each piece
    bool empty_next = true;     // pipe input: the next read meets an empty write
    bool ended = false;         // pipe input: its end has been told
    DWORD mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;  // console input
    std::string line;        // console input: the rest of a line longer than a read
    std::string written;     // output: every byte written, in order (UTF-8 from WriteConsoleW)
};

// A failure planted at the `call`-th call (from 1) of `function` on the
// machine's handles.
struct fault {
    // "ReadFile", "WriteFile", "WriteConsoleW", or one of the clear's calls:
    // "GetConsoleScreenBufferInfo", "FillConsoleOutputCharacterA",
    // "FillConsoleOutputAttribute", "SetConsoleCursorPosition",
    // "SetConsoleWindowInfo"
    std::string function;
    int call = 0;          // 0: none; `every`: every call
    DWORD error = 0;
};
constexpr int every = -1;

struct machine {
    stream in, out, err;
    screen shown;  // the console's screen, shared by output and error
    std::vector<fault> planted;    // the failures to plant, each at its call
    std::size_t short_writes = 0;  // most bytes (or characters) a write takes; 0: all
    bool german = false;           // the system's messages in German
    // A call that succeeds leaves the last error as it was, as many do on
    // Windows (else it leaves a stray code of its own).
    bool errors_kept = false;
    // Calls made on the machine's handles, by function.
    int reads = 0, writes = 0, console_writes = 0, sleeps = 0;
    std::map<std::string, int> clear_calls;  // the console-API calls of a clear, by name
    // Where the program broke a documented rule, or read past the keys.
    std::vector<std::string> trouble;
};

// The machine in use: its handles become the process's standard ones.
machine& start(const machine& m);
// The machine in use; only between start and stop.
machine& current();
void stop();

// The system's text for `error`, as FormatMessageW gives it (CR LF at the
// end), or "" for a number it has no text for.
std::wstring message(DWORD error, bool german);

// `wide` as UTF-8.
std::string utf8(const std::wstring& wide);

}  // namespace model
