// The Windows console layer against a real console, with kernel32 stubbed
// where wine cannot be made to refuse: run in a console (wine in tmux, see
// wine_console.sh), it writes its findings to the file named by its one
// argument and exits with the number of failed checks.
//
// The stubs take the place of kernel32's imports: the program calls
// SetConsoleMode and ReadFile through the pointers __imp_SetConsoleMode and
// __imp_ReadFile, and these definitions come before kernel32's import
// library at link time.
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "real.h"

namespace {

std::FILE* report = nullptr;
int failures = 0;

void check(bool ok, const std::string& what) {
    std::fprintf(report, "%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
}

// SetConsoleMode: refuses virtual-terminal processing when asked to, as
// Windows 7 and 8.1 do; records every mode asked for.
bool refuse_vt = false;
std::vector<DWORD> modes;

BOOL WINAPI set_console_mode(HANDLE h, DWORD mode) {
    modes.push_back(mode);
    if (refuse_vt && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return REAL(SetConsoleMode)(h, mode);
}

// ReadFile: the reads that `script` lists, in turn, where set: a console
// read cut short by Ctrl-C (success, no bytes, ERROR_OPERATION_ABORTED), a
// line, the end.
std::vector<std::string> script;
std::size_t step = 0;
const std::string aborted = "<aborted>";

BOOL WINAPI read_file(HANDLE h, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED o) {
    if (step >= script.size()) return REAL(ReadFile)(h, data, size, done, o);
    const std::string& next = script[step++];
    *done = 0;
    if (next == aborted) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return TRUE;
    }
    next.copy(static_cast<char*>(data), next.size());
    *done = static_cast<DWORD>(next.size());
    return TRUE;
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker resolves
extern "C" {
decltype(&SetConsoleMode) __imp_SetConsoleMode = set_console_mode;
decltype(&ReadFile) __imp_ReadFile = read_file;
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Fills the whole buffer of `out` with text in `colour`, scrolled so that
// the window shows its end.
void fill(HANDLE out, WORD colour) {
    SetConsoleTextAttribute(out, colour);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    std::string line(static_cast<std::size_t>(info.dwSize.X) - 1, 'x');
    line += "\r\n";
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD done = 0;
        WriteConsoleA(out, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    }
}

// Checks, after a clear through the console API, that every cell of `out`
// is blank in `colour`, the cursor home and the window at the top.
void blank(HANDLE out, WORD colour, const std::string& where) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::string text(cells, '?');
    std::vector<WORD> colours(cells, 0);
    DWORD done = 0;
    ReadConsoleOutputCharacterA(out, text.data(), cells, COORD{0, 0}, &done);
    check(done == cells, where + ": the whole buffer read back");
    ReadConsoleOutputAttribute(out, colours.data(), cells, COORD{0, 0}, &done);
    check(text.find_first_not_of(' ') == std::string::npos,
          where + ": every cell of the " + std::to_string(info.dwSize.X) + "x" +
              std::to_string(info.dwSize.Y) + " buffer is blank");
    check(text.find('\x1b') == std::string::npos, where + ": no escape byte in the buffer");
    bool kept = true;
    for (const WORD c : colours) kept = kept && c == colour;
    check(kept, where + ": the colours are kept");
    check(info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == 0,
          where + ": the cursor is at 0,0");
    check(info.srWindow.Top == 0, where + ": the window shows the top (top row " +
                                      std::to_string(info.srWindow.Top) + ")");
}

// Text at the start of the buffer of `out`.
std::string start_of(HANDLE out, DWORD count) {
    std::string text(count, '?');
    DWORD done = 0;
    ReadConsoleOutputCharacterA(out, text.data(), count, COORD{0, 0}, &done);
    return text.substr(0, done);
}

// A console that refuses virtual-terminal processing is cleared through the
// console API, and what was queued before the clear went out before it.
void native_clear(HANDLE out, int fd, const std::string& where) {
    const WORD colour = FOREGROUND_GREEN | BACKGROUND_BLUE;
    fill(out, colour);
    refuse_vt = true;
    modes.clear();
    console::open(0, fd);
    check(!modes.empty() && (modes.back() & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0,
          where + ": virtual-terminal processing was asked for");
    console::write("queued before the clear");
    console::clear();
    console::flush();
    blank(out, colour, where);
    console::write("after");
    console::flush();
    check(start_of(out, 5) == "after", where + ": writing goes on at the top");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 99;
    report = std::fopen(argv[1], "w");
    if (report == nullptr) return 99;
    const HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD found = 0;
    check(GetConsoleMode(own, &found) != 0, "standard output is a console");

    // The process's own console.
    native_clear(own, 1, "own console");

    // A new screen buffer, larger than the window, scrolled to its end.
    const HANDLE big = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                 CONSOLE_TEXTMODE_BUFFER, nullptr);
    SetConsoleScreenBufferSize(big, COORD{120, 500});
    SetConsoleActiveScreenBuffer(big);
    native_clear(big, _open_osfhandle(reinterpret_cast<intptr_t>(big), 0), "new 120x500 buffer");
    SetConsoleActiveScreenBuffer(own);

    // A console that takes virtual-terminal processing gets it, and gets its
    // mode back at the end.
    refuse_vt = false;
    modes.clear();
    DWORD before = 0;
    GetConsoleMode(own, &before);
    console::open(0, 1);
    check(!modes.empty() && modes.front() == (before | ENABLE_VIRTUAL_TERMINAL_PROCESSING),
          "virtual-terminal processing is asked for on top of the mode found");
    try {
        console::end(0);
    } catch (const console::ended&) {
    }
    check(!modes.empty() && modes.back() == before, "the mode found is put back at the end");

    // Ctrl-C cuts a console read short: that is no end of input; the line
    // after it is read.
    script = {aborted, "17:30\r\n"};
    step = 0;
    console::open(0, 1);
    char buf[7];
    std::string_view line;
    const bool got = console::line(line, buf, sizeof buf);
    check(got && line == "17:30", "a read cut short by Ctrl-C is not the end of input (got " +
                                      (got ? "\"" + std::string(line) + "\"" : std::string("the end")) + ")");
    script.clear();

    std::fprintf(report, "%d failed\n", failures);
    std::fclose(report);
    return failures;
}
