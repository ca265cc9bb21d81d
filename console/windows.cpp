// The console on Windows: ReadFile and WriteFile on the process's handles,
// never the C runtime's streams (they translate line ends and split escape
// sequences), and the console API where a console takes no escapes.
#include <windows.h>

#include <io.h>

#include <string>

#include "console/system.h"

namespace console::sys {
namespace {

HANDLE in_h = INVALID_HANDLE_VALUE;
HANDLE out_h = INVALID_HANDLE_VALUE;
HANDLE err_h = INVALID_HANDLE_VALUE;
bool in_console = false;
bool in_pipe = false;
bool out_console = false;
bool err_console = false;
DWORD out_mode = 0;       // as found, to be put back
bool mode_changed = false;
DWORD last_error = 0;

// A console takes writes of limited size; 32 KiB is safe on every version.
constexpr std::size_t console_piece = std::size_t{32} << 10;
constexpr std::size_t file_piece = 1U << 30;
// How long a read cut short by Ctrl-C leaves the console's handler to act.
constexpr DWORD interrupt_wait_ms = 100;

// GetConsoleMode, unlike _isatty, is false for the NUL device.
bool is_console(HANDLE h, DWORD& mode) { return GetConsoleMode(h, &mode) != 0; }

// `text` in UTF-16, from UTF-8.
std::wstring widen(const char* text, std::size_t size) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), n);
    return wide;
}

// `text` in the code page `page`, from UTF-16.
std::string narrow(const wchar_t* text, std::size_t size, UINT page) {
    const int n = WideCharToMultiByte(page, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(page, 0, text, static_cast<int>(size), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Writes all of `data` to `h` in pieces of at most `piece` bytes, going on
// after a short write. False on failure (see error).
bool put(HANDLE h, const char* data, std::size_t size, std::size_t piece) {
    while (size > 0) {
        DWORD n = 0;
        const auto want = static_cast<DWORD>(size < piece ? size : piece);
        if (WriteFile(h, data, want, &n, nullptr) == 0) {
            last_error = GetLastError();
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// `text` with every line feed made CR LF: Windows programs end their lines so
// in a file or a pipe, as the C runtime's text mode does, and Notepad before
// Windows 10 shows bare line feeds as one line. A console needs no CR.
const std::string& crlf(const char* text, std::size_t size) {
    static std::string lines;  // kept, so that its room is reused
    lines.clear();
    for (const char* end = text + size; text < end; ++text) {
        if (*text == '\n') lines.push_back('\r');
        lines.push_back(*text);
    }
    return lines;
}

// Text for standard error is UTF-8 (the reason is the system's own words,
// in the language of Windows). A console shows UTF-16; a file or a pipe gets
// the ANSI code page, which Windows programs take a redirected text to be in.
bool write_err(const char* data, std::size_t size) {
    const std::wstring wide = widen(data, size);
    if (err_console) {
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD done = 0;
            if (WriteConsoleW(err_h, p, static_cast<DWORD>(left), &done, nullptr) == 0) break;
            p += done;
            left -= done;
        }
        if (left == 0) return true;
        // A console that takes no UTF-16 at all may still take bytes; once
        // part of the text is out, the rest would only repeat it.
        if (left < wide.size()) return false;
    }
    const std::string ansi = narrow(wide.data(), wide.size(), CP_ACP);
    const std::string& text = err_console ? ansi : crlf(ansi.data(), ansi.size());
    return put(err_h, text.data(), text.size(), file_piece);
}

}  // namespace

screen attach(int in, int out) {
    // The C runtime hands its handles over as integers.
    in_h = reinterpret_cast<HANDLE>(_get_osfhandle(in));    // NOLINT(performance-no-int-to-ptr)
    out_h = reinterpret_cast<HANDLE>(_get_osfhandle(out));  // NOLINT(performance-no-int-to-ptr)
    DWORD mode = 0;
    err_h = GetStdHandle(STD_ERROR_HANDLE);
    in_console = is_console(in_h, mode);
    in_pipe = GetFileType(in_h) == FILE_TYPE_PIPE;
    out_console = is_console(out_h, out_mode);
    err_console = is_console(err_h, mode);
    mode_changed = false;
    if (!out_console) return screen::none;
    if (SetConsoleMode(out_h, out_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        mode_changed = true;
        return screen::ansi;
    }
    return screen::native;
}

long read(char* data, std::size_t size) {
    const auto want = static_cast<DWORD>(size < file_piece ? size : file_piece);
    for (;;) {
        DWORD n = 0;
        SetLastError(ERROR_SUCCESS);
        if (ReadFile(in_h, data, want, &n, nullptr) == 0) {
            last_error = GetLastError();
            if (last_error == ERROR_BROKEN_PIPE) return 0;  // the writer has gone
            return -1;
        }
        // Ctrl-C cuts a console read short with no bytes: that is no end of
        // input. The console's handler, on its own thread, ends the process
        // as it does every console program; where Ctrl-C is ignored, the
        // read goes on.
        if (in_console && n == 0 && GetLastError() == ERROR_OPERATION_ABORTED) {
            Sleep(interrupt_wait_ms);
            continue;
        }
        // A pipe gives no bytes where its writer wrote none: that is no end,
        // which is ERROR_BROKEN_PIPE, and a look at a pipe still open tells
        // so. Where a pipe cannot be looked at (wine's, whose end is no
        // bytes), no bytes are the end.
        if (in_pipe && n == 0 && PeekNamedPipe(in_h, nullptr, 0, nullptr, nullptr, nullptr) != 0) {
            continue;
        }
        // Ctrl-Z then Enter ends a console's input. Windows itself gives no
        // bytes for it; some consoles hand the Ctrl-Z over instead.
        if (in_console && n > 0 && data[0] == '\x1a') return 0;
        return static_cast<long>(n);
    }
}

bool write(const char* data, std::size_t size, bool err) {
    if (err) return write_err(data, size);
    if (out_console) return put(out_h, data, size, console_piece);
    const std::string& text = crlf(data, size);
    return put(out_h, text.data(), text.size(), file_piece);
}

void clear_screen() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out_h, &info) == 0) return;
    // The whole buffer, not just the window, in the colours in use.
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(out_h, ' ', cells, home, &done);
    FillConsoleOutputAttribute(out_h, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(out_h, home);
    // The window shows the top, where the cursor now is.
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top);
    const SMALL_RECT top{0, 0, width, height};
    SetConsoleWindowInfo(out_h, TRUE, &top);
}

void unread(std::size_t count) {
    if (count == 0 || GetFileType(in_h) != FILE_TYPE_DISK) return;
    LARGE_INTEGER back;
    back.QuadPart = -static_cast<LONGLONG>(count);
    SetFilePointerEx(in_h, back, nullptr, FILE_CURRENT);
}

void restore() {
    if (mode_changed) SetConsoleMode(out_h, out_mode);
    mode_changed = false;
}

std::string error() {
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             last_error, 0, text, sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r')) --n;
    if (n == 0) return "error " + std::to_string(last_error);
    return narrow(text, n, CP_UTF8);
}

}  // namespace console::sys
