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
    bool nonblocking_stdin = false;  // as some shells leave a descriptor (start_pipes only)
    bool raw_terminal = false;       // the terminal not in canonical mode (start_terminal only)
    bool full_stderr = false;  // stderr non-blocking and full at the start (run only)
};

// True when the program under test is a Windows build (ELAPSED_PROGRAM names
// an .exe), which words the reasons for its errors in its own way.
bool windows_program();

// Feeds `input` and closes standard input; waits for the end.
outcome run(std::string_view input, const setup& how = {});

// A program being talked to line by line. One that is not finished when it
// goes out of scope (a failed assertion) is killed and reaped.
struct peer {
    pid_t pid = -1;
    int to = -1;    // what we type goes here
    int from = -1;  // what it shows comes from here
    std::string seen;

    peer() = default;
    peer(peer&& other) noexcept;
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;
    peer& operator=(peer&&) = delete;
    ~peer();
};

peer start_pipes(const setup& how = {});
peer start_terminal(const setup& how = {});

// Reads until `text` appears in what was seen after `from`; false if the
// program ends or stays silent for seconds first.
bool await(peer& p, std::string_view text, std::size_t from = 0);
void type(peer& p, std::string_view text);
// Reads to the end and returns the exit status.
int finish(peer& p);
