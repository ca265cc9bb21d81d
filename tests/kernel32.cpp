// The model of kernel32 (see kernel32.h). Each behaviour names the rule of
// Microsoft's documentation that it follows; where wine does otherwise, the
// documentation decides.
#include "kernel32.h"
#include "real.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

namespace model {
namespace {

std::unique_ptr<machine> running;

// The machine's handles: never a real handle's value (those are multiples
// of 4), so that nothing real is taken for one of them.
const HANDLE in_handle = reinterpret_cast<HANDLE>(std::intptr_t{0x7e571});  // NOLINT(performance-no-int-to-ptr)
const HANDLE out_handle = reinterpret_cast<HANDLE>(std::intptr_t{0x7e572});  // NOLINT(performance-no-int-to-ptr)
const HANDLE err_handle = reinterpret_cast<HANDLE>(std::intptr_t{0x7e573});  // NOLINT(performance-no-int-to-ptr)

// The stream behind `h`, or null for a handle of the real system.
stream* find(HANDLE h) {
    if (!running) return nullptr;
    if (h == in_handle) return &running->in;
    if (h == out_handle) return &running->out;
    if (h == err_handle) return &running->err;
    return nullptr;
}

bool is_output(const stream* s) { return s != &running->in; }


// GetLastError: "the return value [of a function that succeeds] is not
// meaningful" unless the function says so; some set it, some leave it. So
// every call that succeeds leaves a number of its own, and a caller that
// reads it without a failure gets a reason that is not one.
constexpr DWORD leftover = ERROR_ALREADY_EXISTS;

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}
BOOL done() {
    if (!running->errors_kept) SetLastError(leftover);
    return TRUE;
}

void trouble(const std::string& what) { running->trouble.push_back(what); }

// Counts a call of `function`; the error to fail it with, or 0.
DWORD planted(const char* function, int& count) {
    ++count;
    for (const fault& f : running->planted) {
        if ((f.call == count || f.call == every) && f.function == function) return f.error;
    }
    return 0;
}

// The same for a console-API call of the clear, each counted by its name.
DWORD planted_clear(const char* function) { return planted(function, running->clear_calls[function]); }

std::size_t most(std::size_t size) {
    const std::size_t cap = running->short_writes;
    return cap == 0 || size < cap ? size : cap;
}

// The screen: characters at the cursor, wrapping at the right edge and
// scrolling at the bottom (ENABLE_WRAP_AT_EOL_OUTPUT, ENABLE_PROCESSED_OUTPUT:
// a line feed also returns the carriage, as DISABLE_NEWLINE_AUTO_RETURN is
// off). The window follows the cursor.
void scroll_up(screen& s) {
    std::rotate(s.cells.begin(), s.cells.begin() + s.width, s.cells.end());
    std::rotate(s.colours.begin(), s.colours.begin() + s.width, s.colours.end());
    std::fill(s.cells.end() - s.width, s.cells.end(), L' ');
    std::fill(s.colours.end() - s.width, s.colours.end(), s.colour);
}

// The index in a screen's cells of column x of row y.
std::size_t cell(const screen& s, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x);
}

void new_line(screen& s) {
    s.cursor.X = 0;
    if (s.cursor.Y + 1 < s.height) {
        ++s.cursor.Y;
    } else {
        scroll_up(s);
    }
}

void follow(screen& s) {
    SMALL_RECT& w = s.window;
    const SHORT wide = static_cast<SHORT>(w.Right - w.Left);
    const SHORT high = static_cast<SHORT>(w.Bottom - w.Top);
    if (s.cursor.Y > w.Bottom) w.Top = static_cast<SHORT>(s.cursor.Y - high);
    if (s.cursor.Y < w.Top) w.Top = s.cursor.Y;
    if (s.cursor.X > w.Right) w.Left = static_cast<SHORT>(s.cursor.X - wide);
    if (s.cursor.X < w.Left) w.Left = s.cursor.X;
    w.Bottom = static_cast<SHORT>(w.Top + high);
    w.Right = static_cast<SHORT>(w.Left + wide);
}

void put_cell(screen& s, wchar_t c) {
    const std::size_t at = cell(s, s.cursor.X, s.cursor.Y);
    s.cells[at] = c;
    s.colours[at] = s.colour;
    if (++s.cursor.X == s.width) new_line(s);
}

// An escape sequence, with ENABLE_VIRTUAL_TERMINAL_PROCESSING on: of those
// in "Console Virtual Terminal Sequences", what this program may send.
void sequence(screen& s, const std::string& seq) {
    if (seq == "\x1b[H") {
        // Cursor position: "the viewport", not the buffer, is what it counts in.
        s.cursor = COORD{s.window.Left, s.window.Top};
    } else if (seq == "\x1b[2J") {
        // Erase in display: the viewport's cells, not the scrollback.
        for (SHORT y = s.window.Top; y <= s.window.Bottom; ++y) {
            for (SHORT x = 0; x < s.width; ++x) {
                const std::size_t at = cell(s, x, y);
                s.cells[at] = L' ';
                s.colours[at] = s.colour;
            }
        }
    } else {
        trouble("an escape sequence not known: " + seq.substr(1));
    }
}

void show(screen& s, wchar_t c) {
    const bool vt = (s.mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!s.escape.empty()) {
        s.escape.push_back(static_cast<char>(c));
        const bool final = s.escape.size() > 2 && c >= 0x40 && c <= 0x7e;
        if (s.escape.size() == 2 && c != L'[') {
            trouble("ESC not followed by [");
            s.escape.clear();
        } else if (final) {
            sequence(s, s.escape);
            s.escape.clear();
        }
        return;
    }
    if (c == L'\x1b' && vt) {
        s.escape = "\x1b";
        return;
    }
    // Without VT processing an ESC is a character like any other: the user
    // sees it, and the rest of the sequence, as text.
    if (c == L'\x1b') trouble("an escape written to a console without VT processing");
    if (c == L'\n') {
        new_line(s);
    } else if (c == L'\r') {
        s.cursor.X = 0;
    } else {
        put_cell(s, c);
    }
}

void show(screen& s, const std::wstring& text) {
    for (const wchar_t c : text) show(s, c);
    follow(s);
}

// The console's output code page is taken to agree with what the program
// writes with WriteFile: it writes ASCII only.
std::wstring from_bytes(const char* data, std::size_t size) {
    std::wstring wide;
    for (std::size_t i = 0; i < size; ++i) wide.push_back(static_cast<unsigned char>(data[i]));
    return wide;
}

// The ANSI code page of the machine: Western European, as on a Windows
// set to English or German.
constexpr UINT ansi_page = 1252;

}  // namespace

std::string screen::row(int y) const {
    std::string text;
    for (int x = 0; x < width; ++x) {
        const wchar_t c = cells[cell(*this, x, y)];
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

machine& start(const machine& m) {
    running = std::make_unique<machine>(m);
    screen& s = running->shown;
    // A test may have filled the screen beforehand.
    const std::size_t cells = cell(s, 0, s.height);
    if (s.cells.size() != cells) s.cells.assign(cells, L' ');
    if (s.colours.size() != cells) s.colours.assign(cells, s.colour);
    return *running;
}

machine& current() { return *running; }

void stop() { running.reset(); }

std::wstring message(DWORD error, bool german) {
    // FormatMessageW, FORMAT_MESSAGE_FROM_SYSTEM: the system's message table,
    // whose texts end in CR LF.
    static const std::map<DWORD, std::pair<const wchar_t*, const wchar_t*>> table = {
        {ERROR_SUCCESS, {L"The operation completed successfully.", L"Der Vorgang wurde erfolgreich beendet."}},
        {ERROR_INVALID_FUNCTION, {L"Incorrect function.", L"Unzul\u00e4ssige Funktion."}},
        {ERROR_ACCESS_DENIED, {L"Access is denied.", L"Zugriff verweigert"}},
        {ERROR_INVALID_HANDLE, {L"The handle is invalid.", L"Das Handle ist ung\u00fcltig."}},
        {ERROR_NOT_ENOUGH_MEMORY,
         {L"Not enough memory resources are available to process this command.",
          L"Nicht gen\u00fcgend Speicher verf\u00fcgbar, um diesen Befehl zu verarbeiten."}},
        {ERROR_LOCK_VIOLATION,
         {L"The process cannot access the file because another process has locked a portion of the file.",
          L"Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat."}},
        {ERROR_INVALID_PARAMETER, {L"The parameter is incorrect.", L"Falscher Parameter."}},
        {ERROR_BROKEN_PIPE, {L"The pipe has been ended.", L"Die Pipe wurde beendet."}},
        {ERROR_DISK_FULL, {L"There is not enough space on the disk.", L"Datentr\u00e4ger voll."}},
        {ERROR_NO_DATA, {L"The pipe is being closed.", L"Die Pipe wird geschlossen."}},
        {ERROR_ALREADY_EXISTS,
         {L"Cannot create a file when that file already exists.",
          L"Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."}},
        {ERROR_OPERATION_ABORTED,
         {L"The I/O operation has been aborted because of either a thread exit or an application request.",
          L"Der E/A-Vorgang wurde wegen eines Threadendes oder einer Anwendungsanforderung abgebrochen."}},
        {ERROR_INVALID_FLAGS, {L"Invalid flags.", L"Ung\u00fcltige Kennzeichen."}},
    };
    const auto it = table.find(error);
    if (it == table.end()) return L"";
    return std::wstring(german ? it->second.second : it->second.first) + L"\r\n";
}

std::string utf8(const std::wstring& wide) {
    const auto to = REAL(WideCharToMultiByte);
    const int n = to(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    to(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

}  // namespace model

namespace {

using namespace model;  // NOLINT(google-build-using-namespace): the model's own file

HANDLE WINAPI get_std_handle(DWORD which) {
    if (running) {
        if (which == STD_INPUT_HANDLE) return in_handle;
        if (which == STD_OUTPUT_HANDLE) return out_handle;
        if (which == STD_ERROR_HANDLE) return err_handle;
    }
    return REAL(GetStdHandle)(which);
}

// The C runtime's descriptors 0, 1 and 2 are the standard handles.
intptr_t __cdecl get_osfhandle(int fd) {
    if (running && fd >= 0 && fd <= 2) {
        return reinterpret_cast<intptr_t>(fd == 0 ? in_handle : fd == 1 ? out_handle : err_handle);
    }
    void* f = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "_get_osfhandle"));
    return reinterpret_cast<intptr_t(__cdecl*)(int)>(f)(fd);
}

// GetFileType: a console and the NUL device are character devices.
DWORD WINAPI get_file_type(HANDLE h) {
    const stream* s = find(h);
    if (s == nullptr) return REAL(GetFileType)(h);
    SetLastError(NO_ERROR);  // which tells a known type from a failure
    switch (s->is) {
        case kind::console:
        case kind::nul: return FILE_TYPE_CHAR;
        case kind::pipe: return FILE_TYPE_PIPE;
        case kind::file: return FILE_TYPE_DISK;
    }
    return FILE_TYPE_UNKNOWN;
}

// GetConsoleMode: fails on any handle that is not a console's, the NUL
// device among them ("ERROR_INVALID_HANDLE").
BOOL WINAPI get_console_mode(HANDLE h, LPDWORD mode) {
    const stream* s = find(h);
    if (s == nullptr) return REAL(GetConsoleMode)(h, mode);
    if (s->is != kind::console) return fail(ERROR_INVALID_HANDLE);
    *mode = is_output(s) ? running->shown.mode : s->mode;
    return done();
}

// SetConsoleMode: ENABLE_VIRTUAL_TERMINAL_PROCESSING is refused with
// ERROR_INVALID_PARAMETER where the console has none (before Windows 10).
BOOL WINAPI set_console_mode(HANDLE h, DWORD mode) {
    stream* s = find(h);
    if (s == nullptr) return REAL(SetConsoleMode)(h, mode);
    if (s->is != kind::console) return fail(ERROR_INVALID_HANDLE);
    if (!is_output(s)) {
        s->mode = mode;
        return done();
    }
    screen& scr = running->shown;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 && !scr.takes_vt) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    scr.mode = mode;
    return done();
}

// ReadFile on the machine's input.
BOOL read_console(stream& s, char* data, DWORD size, DWORD& got) {
    // ENABLE_LINE_INPUT: "ReadFile or ReadConsole returns only when a carriage
    // return character is read"; a line longer than the read is handed over
    // in turn, by the reads after it.
    if ((s.mode & ENABLE_LINE_INPUT) == 0) {
        // Otherwise "when one or more characters are available": one key
        // each, Enter being a carriage return alone.
        if (s.pos == s.data.size()) {
            trouble("read past the last key");
            return done();
        }
        const char key = s.data[s.pos++];
        data[0] = key == '\n' ? '\r' : key;
        got = 1;
        return done();
    }
    if (s.line.empty()) {
        const std::size_t enter = s.data.find('\n', s.pos);
        if (enter == std::string::npos) {
            // A user who typed nothing more: the program would wait for ever.
            trouble("read past the last key");
            return done();
        }
        std::string line = s.data.substr(s.pos, enter - s.pos);
        s.pos = enter + 1;
        // Ctrl-C with ENABLE_PROCESSED_INPUT: the line is dropped and the read
        // ends with no bytes and ERROR_OPERATION_ABORTED, while the console's
        // handler runs on a thread of its own.
        if ((s.mode & ENABLE_PROCESSED_INPUT) != 0 && line.find('\x03') != std::string::npos) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return TRUE;
        }
        // Ctrl-Z at the start of a line, then Enter: end of input, a read of
        // no bytes that succeeds.
        if (!line.empty() && line[0] == '\x1a') return done();
        s.line = line + "\r\n";
    }
    got = static_cast<DWORD>(std::min<std::size_t>(size, s.line.size()));
    s.line.copy(data, got);
    s.line.erase(0, got);
    return done();
}

BOOL WINAPI read_file(HANDLE h, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED o) {
    stream* s = find(h);
    if (s == nullptr) return REAL(ReadFile)(h, buffer, size, read, o);
    if (read == nullptr && o == nullptr) trouble("ReadFile without a count, which only overlapped reads may leave out");
    DWORD got = 0;
    *read = 0;  // "ReadFile sets this value to zero before doing any work"
    if (const DWORD e = planted("ReadFile", running->reads)) return fail(e);
    if (!is_output(s) && s->is == kind::console) {
        const BOOL ok = read_console(*s, static_cast<char*>(buffer), size, got);
        *read = got;
        return ok;
    }
    if (is_output(s)) return fail(ERROR_ACCESS_DENIED);
    const std::size_t left = s->data.size() - s->pos;
    switch (s->is) {
        case kind::pipe:
            // "If an anonymous pipe is being used and the write handle has
            // been closed, ... ReadFile returns FALSE and GetLastError returns
            // ERROR_BROKEN_PIPE." A read takes what one write put in, at most.
            if (left == 0) {
                // and so it stays: a reader that takes it for anything but
                // the end reads for ever.
                if (s->ended) trouble("a read after the pipe's end was told");
                s->ended = true;
                return fail(ERROR_BROKEN_PIPE);
            }
            // "If lpNumberOfBytesRead is zero when ReadFile returns TRUE on a
            // pipe, the other end of the pipe called WriteFile with
            // nNumberOfBytesToWrite set to zero."
            if (s->empty_writes && s->empty_next) {
                s->empty_next = false;
                return done();
            }
            s->empty_next = true;
            got = static_cast<DWORD>(std::min<std::size_t>(
                {size, left, s->piece == 0 ? left : s->piece}));
            break;
        case kind::file:
            // "When a synchronous read operation reaches the end of a file,
            // ReadFile returns TRUE and sets *lpNumberOfBytesRead to zero."
            got = static_cast<DWORD>(std::min<std::size_t>(size, left));
            break;
        case kind::nul:
        case kind::console: break;
    }
    s->data.copy(static_cast<char*>(buffer), got, s->pos);
    s->pos += got;
    *read = got;
    return done();
}

// PeekNamedPipe: "If the function fails ... ERROR_BROKEN_PIPE" once the
// writer has gone; while it is there, TRUE with the bytes waiting.
BOOL WINAPI peek_named_pipe(HANDLE h, LPVOID buffer, DWORD size, LPDWORD read, LPDWORD avail, LPDWORD left) {
    stream* s = find(h);
    if (s == nullptr) {
        return REAL(PeekNamedPipe)(h, buffer, size, read, avail, left);
    }
    if (s->is != kind::pipe || is_output(s)) return fail(ERROR_INVALID_FUNCTION);
    if (s->pos == s->data.size()) return fail(ERROR_BROKEN_PIPE);
    if (read != nullptr) *read = 0;
    if (avail != nullptr) *avail = static_cast<DWORD>(s->data.size() - s->pos);
    if (left != nullptr) *left = 0;
    return done();
}

BOOL WINAPI write_file(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED o) {
    stream* s = find(h);
    if (s == nullptr) return REAL(WriteFile)(h, buffer, size, written, o);
    *written = 0;  // "WriteFile sets this value to zero before doing any work"
    if (const DWORD e = planted("WriteFile", running->writes)) return fail(e);
    if (!is_output(s)) return fail(ERROR_ACCESS_DENIED);
    const auto* data = static_cast<const char*>(buffer);
    const std::size_t n = most(size);
    if (s->is == kind::console) {
        // WriteConsole, which WriteFile on a console comes to: its buffer "is
        // allocated from a shared heap for the process that is 64 KB in size.
        // The maximum size of the buffer will depend on heap usage", and past
        // it "the function fails with ERROR_NOT_ENOUGH_MEMORY". Half the heap
        // is what the model allows.
        if (size > (32U << 10)) {
            trouble("a console write of " + std::to_string(size) + " bytes");
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        show(running->shown, from_bytes(data, n));
    }
    if (s->is != kind::nul) s->written.append(data, n);
    *written = static_cast<DWORD>(n);
    return done();
}

// WriteConsoleW: "fails if it is used with a standard handle that is
// redirected to a file".
BOOL WINAPI write_console_w(HANDLE h, const VOID* buffer, DWORD count, LPDWORD written, LPVOID reserved) {
    stream* s = find(h);
    if (s == nullptr) return REAL(WriteConsoleW)(h, buffer, count, written, reserved);
    if (written != nullptr) *written = 0;
    if (const DWORD e = planted("WriteConsoleW", running->console_writes)) return fail(e);
    if (s->is != kind::console || !is_output(s)) return fail(ERROR_INVALID_HANDLE);
    if (count * sizeof(wchar_t) > (32U << 10)) {
        trouble("a console write of " + std::to_string(count) + " characters");
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    const std::wstring text(static_cast<const wchar_t*>(buffer), most(count));
    show(running->shown, text);
    s->written += utf8(text);
    if (written != nullptr) *written = static_cast<DWORD>(text.size());
    return done();
}

// SetFilePointerEx: "You cannot use the SetFilePointerEx function with a
// handle to a nonseeking device such as a pipe"; before the file's start it
// fails with ERROR_NEGATIVE_SEEK.
BOOL WINAPI set_file_pointer_ex(HANDLE h, LARGE_INTEGER by, PLARGE_INTEGER at, DWORD how) {
    stream* s = find(h);
    if (s == nullptr) return REAL(SetFilePointerEx)(h, by, at, how);
    if (s->is != kind::file) {
        trouble("SetFilePointerEx on a handle that is no disk file");
        return fail(ERROR_INVALID_FUNCTION);
    }
    if (how != FILE_CURRENT) trouble("SetFilePointerEx from elsewhere than the current position");
    const auto to = static_cast<LONGLONG>(s->pos) + by.QuadPart;
    if (to < 0) return fail(ERROR_NEGATIVE_SEEK);
    s->pos = static_cast<std::size_t>(to);
    if (at != nullptr) at->QuadPart = to;
    return done();
}

screen* screen_of(HANDLE h) {
    stream* s = find(h);
    return s != nullptr && s->is == kind::console && is_output(s) ? &running->shown : nullptr;
}

BOOL WINAPI get_info(HANDLE h, PCONSOLE_SCREEN_BUFFER_INFO info) {
    if (find(h) == nullptr) {
        return REAL(GetConsoleScreenBufferInfo)(h, info);
    }
    // What a failed call leaves in `info` has no meaning: junk, here.
    if (const DWORD e = planted_clear("GetConsoleScreenBufferInfo")) {
        std::memset(info, 0x7f, sizeof *info);
        return fail(e);
    }
    const screen* s = screen_of(h);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    info->dwSize = COORD{s->width, s->height};
    info->dwCursorPosition = s->cursor;
    info->wAttributes = s->colour;
    info->srWindow = s->window;
    info->dwMaximumWindowSize = COORD{static_cast<SHORT>(s->window.Right - s->window.Left + 1),
                                      static_cast<SHORT>(s->window.Bottom - s->window.Top + 1)};
    return done();
}

// FillConsoleOutputCharacter and -Attribute: from `at` on, row after row;
// "if the number of character cells whose attributes are to be set extends
// beyond the end of the specified row ... the cells of the next row" are
// taken, up to the buffer's end.
template <typename T>
BOOL fill_cells(screen& s, std::vector<T>& cells, T value, DWORD count, COORD at, LPDWORD done_count) {
    if (at.X < 0 || at.Y < 0 || at.X >= s.width || at.Y >= s.height) return fail(ERROR_INVALID_PARAMETER);
    const std::size_t from = cell(s, at.X, at.Y);
    const std::size_t n = std::min<std::size_t>(count, cells.size() - from);
    std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(from), n, value);
    *done_count = static_cast<DWORD>(n);
    return done();
}

BOOL WINAPI fill_characters(HANDLE h, CHAR c, DWORD count, COORD at, LPDWORD filled) {
    if (find(h) == nullptr) {
        return REAL(FillConsoleOutputCharacterA)(h, c, count, at, filled);
    }
    if (const DWORD e = planted_clear("FillConsoleOutputCharacterA")) return fail(e);
    screen* s = screen_of(h);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    ++s->fills;
    return fill_cells(*s, s->cells, static_cast<wchar_t>(static_cast<unsigned char>(c)), count, at, filled);
}

BOOL WINAPI fill_attributes(HANDLE h, WORD colour, DWORD count, COORD at, LPDWORD filled) {
    if (find(h) == nullptr) {
        return REAL(FillConsoleOutputAttribute)(h, colour, count, at, filled);
    }
    if (const DWORD e = planted_clear("FillConsoleOutputAttribute")) return fail(e);
    screen* s = screen_of(h);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    return fill_cells(*s, s->colours, colour, count, at, filled);
}

// SetConsoleCursorPosition: inside the buffer, else ERROR_INVALID_PARAMETER;
// "if the new cursor position is not within the boundaries of the ...
// window, the window origin changes to make the cursor visible".
BOOL WINAPI set_cursor(HANDLE h, COORD at) {
    if (find(h) == nullptr) return REAL(SetConsoleCursorPosition)(h, at);
    if (const DWORD e = planted_clear("SetConsoleCursorPosition")) return fail(e);
    screen* s = screen_of(h);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    if (at.X < 0 || at.Y < 0 || at.X >= s->width || at.Y >= s->height) return fail(ERROR_INVALID_PARAMETER);
    s->cursor = at;
    follow(*s);
    return done();
}

// SetConsoleWindowInfo: absolute coordinates, or relative to the window
// when `absolute` is FALSE; "the function fails if the specified window
// rectangle extends beyond the boundaries of the console screen buffer",
// or is larger than the largest window the console can show.
BOOL WINAPI set_window(HANDLE h, BOOL absolute, const SMALL_RECT* rect) {
    if (find(h) == nullptr) return REAL(SetConsoleWindowInfo)(h, absolute, rect);
    if (const DWORD e = planted_clear("SetConsoleWindowInfo")) return fail(e);
    screen* s = screen_of(h);
    if (s == nullptr) return fail(ERROR_INVALID_HANDLE);
    SMALL_RECT w = *rect;
    if (absolute == FALSE) {
        w.Left = static_cast<SHORT>(w.Left + s->window.Left);
        w.Top = static_cast<SHORT>(w.Top + s->window.Top);
        w.Right = static_cast<SHORT>(w.Right + s->window.Right);
        w.Bottom = static_cast<SHORT>(w.Bottom + s->window.Bottom);
    }
    const bool inside = w.Left >= 0 && w.Top >= 0 && w.Right < s->width && w.Bottom < s->height &&
                        w.Left <= w.Right && w.Top <= w.Bottom;
    const bool fits = w.Right - w.Left <= s->window.Right - s->window.Left &&
                      w.Bottom - w.Top <= s->window.Bottom - s->window.Top;
    if (!inside || !fits) {
        trouble("SetConsoleWindowInfo refused: " + std::to_string(w.Left) + "," + std::to_string(w.Top) +
                " to " + std::to_string(w.Right) + "," + std::to_string(w.Bottom));
        return fail(ERROR_INVALID_PARAMETER);
    }
    s->window = w;
    s->windows.push_back(w);
    return done();
}

// FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM: the count of characters
// stored, without the terminating null; 0 with ERROR_INSUFFICIENT_BUFFER
// where they do not fit, or ERROR_MR_MID_NOT_FOUND for a number the system
// has no text for.
DWORD WINAPI format_message_w(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer,
                              DWORD size, va_list* args) {
    if (!running) {
        return REAL(FormatMessageW)(flags, source, id, language, buffer, size, args);
    }
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        trouble("FormatMessageW asked for more than the system's text");
    }
    const std::wstring text = message(id, running->german);
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

// MultiByteToWideChar: "For UTF-8 ... dwFlags must be set to either 0 or
// MB_ERR_INVALID_CHARS. Otherwise, the function fails with
// ERROR_INVALID_FLAGS."
int WINAPI multi_to_wide(UINT page, DWORD flags, LPCCH text, int size, LPWSTR wide, int room) {
    const auto to = REAL(MultiByteToWideChar);
    if (!running) return to(page, flags, text, size, wide, room);
    if (page == CP_UTF8 && (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
        trouble("MultiByteToWideChar: flags that UTF-8 refuses");
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return to(page == CP_ACP ? ansi_page : page, flags, text, size, wide, room);
}

// WideCharToMultiByte: for UTF-8, "dwFlags must be set to either 0 or
// WC_ERR_INVALID_CHARS", and "lpDefaultChar and lpUsedDefaultChar must be
// set to NULL".
int WINAPI wide_to_multi(UINT page, DWORD flags, LPCWCH wide, int size, LPSTR text, int room,
                         LPCCH fallback, LPBOOL used) {
    const auto to = REAL(WideCharToMultiByte);
    if (!running) return to(page, flags, wide, size, text, room, fallback, used);
    if (page == CP_UTF8 && ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0 || fallback != nullptr ||
                            used != nullptr)) {
        trouble("WideCharToMultiByte: flags or a default character that UTF-8 refuses");
        SetLastError(flags != 0 ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
        return 0;
    }
    return to(page == CP_ACP ? ansi_page : page, flags, wide, size, text, room, fallback, used);
}

// Sleep: counted, not slept, while a machine runs.
void WINAPI sleep(DWORD ms) {
    if (running) {
        ++running->sleeps;
        return;
    }
    REAL(Sleep)(ms);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the names the linker resolves
extern "C" {
decltype(&GetStdHandle) __imp_GetStdHandle = get_std_handle;
intptr_t(__cdecl* __imp__get_osfhandle)(int) = get_osfhandle;
decltype(&GetFileType) __imp_GetFileType = get_file_type;
decltype(&GetConsoleMode) __imp_GetConsoleMode = get_console_mode;
decltype(&SetConsoleMode) __imp_SetConsoleMode = set_console_mode;
decltype(&ReadFile) __imp_ReadFile = read_file;
decltype(&WriteFile) __imp_WriteFile = write_file;
decltype(&PeekNamedPipe) __imp_PeekNamedPipe = peek_named_pipe;
decltype(&WriteConsoleW) __imp_WriteConsoleW = write_console_w;
decltype(&SetFilePointerEx) __imp_SetFilePointerEx = set_file_pointer_ex;
decltype(&GetConsoleScreenBufferInfo) __imp_GetConsoleScreenBufferInfo = get_info;
decltype(&FillConsoleOutputCharacterA) __imp_FillConsoleOutputCharacterA = fill_characters;
decltype(&FillConsoleOutputAttribute) __imp_FillConsoleOutputAttribute = fill_attributes;
decltype(&SetConsoleCursorPosition) __imp_SetConsoleCursorPosition = set_cursor;
decltype(&SetConsoleWindowInfo) __imp_SetConsoleWindowInfo = set_window;
decltype(&FormatMessageW) __imp_FormatMessageW = format_message_w;
decltype(&MultiByteToWideChar) __imp_MultiByteToWideChar = multi_to_wide;
decltype(&WideCharToMultiByte) __imp_WideCharToMultiByte = wide_to_multi;
decltype(&Sleep) __imp_Sleep = sleep;
}
// NOLINTEND(bugprone-reserved-identifier)
