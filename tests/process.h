// Runs the built program as a user would: through pipes, or on a
// pseudo-terminal, and collects what it shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct outcome {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal
};

struct setup {
    std::vector<std::string> env{"TERM=xterm"};  // "NAME=value" sets, "NAME" unsets
    const char* stdout_path = nullptr;  // opened as standard output instead of a pipe
    const char* stdin_path = nullptr;   // opened as standard input instead of a pipe
    bool close_stdout = false;
    int stdin_fd = -1;  // shared as standard input, so that its offset can be read after
    int stdout_fd = -1;  // shared as standard output
    bool nonblocking_stdin = false;   // as some shells leave a descriptor (start_pipes only)
    bool nonblocking_stdout = false;  // likewise, for standard output (start_pipes only)
    // "NAME=value" settings of the fault shim (see shim.cpp); when there are
    // any, the shim is loaded into the program.
    std::vector<std::string> faults;
    bool raw_terminal = false;       // the terminal not in canonical mode (start_terminal only)
    bool full_stderr = false;  // stderr non-blocking and full at the start (run only)
};

// How long, in milliseconds, the driver waits for the program to show,
// take or do anything before it calls the session hung and fails the test
// with "timed out": ELAPSED_PATIENCE seconds where that is set, else what
// the build chose for a program started directly or, where ELAPSED_LAUNCH
// names a launcher (valgrind, wine) or ELAPSED_EMULATOR an emulator, for
// one started through it.
int patience_ms();

// True when the program under test can take the fault shim: a Linux build
// that loads libraries.
bool shim_works();

// True when the program under test is a Windows build (ELAPSED_PROGRAM names
// an .exe), which words the reasons for its errors in its own way.
bool windows_program();

// `raw` with each CR LF made a line feed, for a Windows program (which ends
// lines so in a pipe or a file); a line feed without its CR fails the test.
// What any other program shows is left as it is.
std::string lines(const std::string& raw);

// Feeds `input` and closes standard input; waits for the end. Both texts
// come through lines().
outcome run(std::string_view input, const setup& how = {});

// A program being talked to line by line. One that is not finished when it
// goes out of scope (a failed assertion) is killed and reaped.
struct peer {
    pid_t pid = -1;
    int to = -1;    // what we type goes here
    int from = -1;  // what it shows comes from here
    std::string seen;
    // The lines typed, each ended by a line feed, a carriage return or an
    // end-of-file key (Ctrl-D) at the start of a line: the most that the
    // program can have been given.
    std::size_t given = 0;
    std::string keys;  // typed since the last line end, whose echo may be yet to come

    peer() = default;
    peer(peer&& other) noexcept;
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;
    peer& operator=(peer&&) = delete;
    ~peer();
};

peer start_pipes(const setup& how = {});
peer start_terminal(const setup& how = {});

// A pipe on which the fault shim tells each poll of the program as it
// begins (ELAPSED_FAULT_NOTIFY), so that a test knows the program waits.
struct notify_pipe {
    int fds[2] = {-1, -1};
    notify_pipe();
    notify_pipe(const notify_pipe&) = delete;
    notify_pipe& operator=(const notify_pipe&) = delete;
    ~notify_pipe();
    std::string setting() const;
    // True once the program has begun a poll; past patience_ms() without,
    // fails the test.
    bool polled() const;
};

// Reads until `text` appears in what was seen after `from`; false if the
// program ends first, or once it asks for a line beyond those typed without
// having shown `text`, which it cannot show before it is given more (the
// test fails, showing both). A program silent past patience_ms() fails the
// test.
bool await(peer& p, std::string_view text, std::size_t from = 0);
void type(peer& p, std::string_view text);
// Reads to the end and returns the exit status.
int finish(peer& p);
