// The Windows program's loop on a model of kernel32 (kernel32.h) that
// behaves as Windows is documented to, where wine does not: every session
// with its input and its output each a console, a pipe or a file, byte for
// byte; the console's own rules; and a failure at every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "kernel32.h"
#include "sessions.h"
#include "sets/sets.h"
#include "transcript.h"

namespace {

const std::string clear_seq = "\x1b[H\x1b[2J";
const std::string E = prompt("ending");
const std::string S = prompt("starting");

struct ran {
    int status;
    model::machine m;
};

// Runs the program on `m` as main does, with the machine's handles as the
// process's own.
ran play(const model::machine& m) {
    model::start(m);
    ran r{run_on(0, 1), model::current()};
    model::stop();
    return r;
}

std::string crlf(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') lines.push_back('\r');
        lines.push_back(c);
    }
    return lines;
}

std::string trouble(const model::machine& m) {
    std::string all;
    for (const auto& t : m.trouble) all += t + "; ";
    return all;
}

std::string without(std::string text, const std::string& part) {
    for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
    return text;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One end of the program: what kind, and how it behaves.
struct end {
    const char* name;
    model::kind is;
    std::size_t piece = 0;  // pipe input: bytes per write of the writer
    bool vt = true;         // console output: takes virtual-terminal sequences
};

const end console_in{"console", model::kind::console};
const end pipe_in{"pipe", model::kind::pipe};
const end pipe_bytes_in{"pipe_bytes", model::kind::pipe, 1};
const end file_in{"file", model::kind::file};
const end console_out{"console", model::kind::console};
const end old_console_out{"old_console", model::kind::console, 0, false};
const end pipe_out{"pipe", model::kind::pipe};
const end file_out{"file", model::kind::file};

// A machine with `input` on `in`, output on `out`, and standard error where
// a user would have it: on the console with the output, else in a file.
model::machine machine(const std::string& input, const end& in, const end& out) {
    model::machine m;
    m.in.is = in.is;
    m.in.piece = in.piece;
    // At a console, the keys typed: each line with Enter, then Ctrl-Z Enter.
    m.in.data = in.is == model::kind::console ? input + "\x1a\n" : input;
    m.out.is = out.is;
    m.err.is = out.is == model::kind::console ? model::kind::console : model::kind::file;
    m.shown.takes_vt = out.vt;
    return m;
}

// What standard output must hold after `expected` (with each clear written
// as clear_seq) on `out`.
std::string shown_on(const end& out, const std::string& expected) {
    if (out.is == model::kind::console) {
        return out.vt ? clear_seq + banner + expected : banner + without(expected, clear_seq);
    }
    return crlf(banner + without(expected, clear_seq));
}

// A session a console user can type: lines, each ended by Enter.
bool typeable(const std::string& input) {
    return (input.empty() || input.back() == '\n') && input.find_first_of("\r\x1a\x03") == std::string::npos;
}

using way = std::tuple<session, end, end>;

// Every session on every pair of ends, but those that no one can type.
std::vector<way> ways() {
    std::vector<way> all;
    for (const session& s : sessions(clear_seq)) {
        for (const end& in : {console_in, pipe_in, pipe_bytes_in, file_in}) {
            if (in.is == model::kind::console && !typeable(s.input)) continue;
            for (const end& out : {console_out, old_console_out, pipe_out, file_out}) {
                all.emplace_back(s, in, out);
            }
        }
    }
    return all;
}

class transcripts : public testing::TestWithParam<way> {};

TEST_P(transcripts, match_byte_for_byte) {
    const auto& [s, in, out] = GetParam();
    const ran r = play(machine(s.input, in, out));
    EXPECT_EQ(r.m.out.written, shown_on(out, s.expected));
    EXPECT_EQ(r.m.err.written, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(trouble(r.m), "");
    // A console without VT processing is cleared through the console API.
    const int clears = 1 + static_cast<int>(count(s.expected, clear_seq));
    EXPECT_EQ(r.m.shown.fills, out.is == model::kind::console && !out.vt ? clears : 0);
    if (out.is == model::kind::console) {
        EXPECT_EQ(r.m.shown.mode, model::machine{}.shown.mode) << "the mode found is put back";
    }
}

INSTANTIATE_TEST_SUITE_P(windows, transcripts, testing::ValuesIn(ways()), [](const auto& p) {
    return std::string(std::get<0>(p.param).name) + "_from_" + std::get<1>(p.param).name + "_to_" +
           std::get<2>(p.param).name;
});

}  // namespace
namespace {

// A pipe whose writer writes nothing between its pieces of 2 bytes.
const end pipe_writes_nothing_between{"pipe_writes_nothing_between", model::kind::pipe, 2};

ran play_to_console(const std::string& keys, const end& in, DWORD mode, bool errors_kept) {
    model::machine m = machine("", in, console_out);
    m.in.data = keys;
    m.in.mode = mode;
    m.in.empty_writes = in.name == pipe_writes_nothing_between.name;
    m.errors_kept = errors_kept;
    return play(m);
}

// What the keys of a console mean, as Windows reads them; and the same
// bytes from a pipe or a file, where they are only bytes.
struct typed {
    const char* name;
    end in;
    DWORD mode;
    std::string keys;  // at a console, exactly the keys typed
    std::string expected;
    int sleeps = 0;
    bool errors_kept = false;  // successful calls leave the last error as it was
};

std::ostream& operator<<(std::ostream& os, const typed& t) { return os << t.name; }

class keys : public testing::TestWithParam<typed> {};

TEST_P(keys, mean_what_they_mean_on_windows) {
    const typed& t = GetParam();
    const ran r = play_to_console(t.keys, t.in, t.mode, t.errors_kept);
    EXPECT_EQ(r.m.out.written, clear_seq + banner + t.expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.m.sleeps, t.sleeps);
    EXPECT_EQ(trouble(r.m), "");
}

constexpr DWORD line_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD key_mode = ENABLE_PROCESSED_INPUT;  // as a program may leave the console

INSTANTIATE_TEST_SUITE_P(
    windows, keys,
    testing::Values(
        typed{"enter_alone_is_an_entry", console_in, line_mode, "\n\nq\n",
              set_of(1, "0.000", "0.000") + header(2) + E},
        typed{"ctrl_z_enter_ends_input", console_in, line_mode, "17:30\n\x1a\n9:15\n", header(1) + E + S},
        typed{"ctrl_z_within_a_line_is_a_character", console_in, line_mode, "17:30\x1a\n\x1a\n",
              header(1) + E + format_error("ending") + E},
        typed{"ctrl_c_is_no_end_of_input", console_in, line_mode, "17:\x03\n17:30\n9:15\nq\n",
              set_of(1, "8.250", "8.250") + header(2) + E, 1},
        // The Ctrl-C's ERROR_OPERATION_ABORTED is still the last error when
        // Ctrl-Z Enter comes: it is no second Ctrl-C.
        typed{"a_stale_ctrl_c_is_no_new_one", console_in, line_mode, "17:\x03\n17:30\n9:15\n\x1a\n",
              set_of(1, "8.250", "8.250") + header(2) + E, 1, true},
        typed{"ctrl_z_alone_out_of_line_mode", console_in, key_mode, "\x1a", header(1) + E},
        typed{"enter_out_of_line_mode_is_no_line_feed", console_in, key_mode, "17:30\n\x1a",
              header(1) + E + S},
        typed{"ctrl_z_first_in_a_pipe", pipe_in, line_mode, "\x1a\nq\n",
              header(1) + E + format_error("ending") + E},
        typed{"empty_writes_to_a_pipe_are_no_end", pipe_writes_nothing_between, line_mode, "17:30\n9:15\nq\n",
              set_of(1, "8.250", "8.250") + header(2) + E},
        typed{"ctrl_z_first_in_a_file", file_in, line_mode, "\x1a\nq\n",
              header(1) + E + format_error("ending") + E}),
    [](const auto& p) { return std::string(p.param.name); });

std::string pattern(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + i % 89);
    return text;
}

// A console takes writes up to its heap's size only; text of any length
// still arrives whole, each byte once, however short the writes come out.
TEST(console_writes, of_1_plus_k_times_32_kib_arrive_whole) {
    for (const std::size_t cap : {std::size_t{0}, std::size_t{1000}}) {
        for (std::size_t k = 0; k <= 4; ++k) {
            const std::string text = pattern(1 + k * (std::size_t{32} << 10));
            model::machine m = machine("", pipe_in, console_out);
            m.short_writes = cap;
            model::start(m);
            console::open(0, 1);
            console::write(text);
            console::flush();
            const model::machine seen = model::current();
            model::stop();
            EXPECT_TRUE(seen.out.written == text) << k << " x 32 KiB + 1, writes of at most " << cap
                                                  << ": " << seen.out.written.size() << " bytes arrived";
            EXPECT_EQ(trouble(seen), "");
        }
    }
}

TEST(console_writes, of_a_long_piped_session_arrive_whole) {
    std::string input;
    std::string expected;
    const int sets = 3000;
    hours_text total;
    for (int i = 1; i <= sets; ++i) {
        input += "0:01\n0:00\n";
        expected += set_of(i, "0.017", std::string(hours(i, total)));
    }
    expected += header(sets + 1) + E;
    const ran r = play(machine(input, pipe_in, console_out));
    EXPECT_TRUE(r.m.out.written == clear_seq + banner + expected) << r.m.out.written.size() << " bytes";
    EXPECT_EQ(trouble(r.m), "");
}

// A console with no VT processing is cleared through the console API: every
// cell blank in the colours in use, the cursor home, and the window, of
// its own size, at the top left, wherever it was scrolled to.
TEST(native_clear, takes_a_window_scrolled_both_ways_to_the_top_left) {
    model::machine m = machine("17:30\nc\n9:15\nq\n", pipe_in, old_console_out);
    m.shown.width = 200;
    m.shown.height = 500;
    m.shown.window = SMALL_RECT{60, 300, 139, 324};
    m.shown.cursor = COORD{70, 310};
    m.shown.colour = FOREGROUND_GREEN | BACKGROUND_BLUE;
    m.shown.cells.assign(std::size_t{200} * 500, L'x');
    m.shown.colours.assign(std::size_t{200} * 500, 0);
    const ran r = play(m);
    ASSERT_EQ(r.m.shown.windows.size(), 2U);
    for (const SMALL_RECT& w : r.m.shown.windows) {
        EXPECT_EQ(std::vector<int>({w.Left, w.Top, w.Right, w.Bottom}), std::vector<int>({0, 0, 79, 24}));
    }
    EXPECT_EQ(r.m.shown.fills, 2);
    EXPECT_EQ(r.m.shown.row(0), "Set 1");
    EXPECT_EQ(std::count(r.m.shown.cells.begin(), r.m.shown.cells.end(), L'x'), 0);
    EXPECT_EQ(std::count(r.m.shown.colours.begin(), r.m.shown.colours.end(), 0), 0);
    EXPECT_EQ(trouble(r.m), "");
}

// Each console-API call of the clear can fail: GetConsoleScreenBufferInfo,
// for one, with ERROR_ACCESS_DENIED on a handle without GENERIC_READ. The
// clear then does what it still can, draws nothing from what a failed call
// did not give (the model leaves junk there), and the session goes on.
TEST(native_clear, goes_on_past_a_failure_of_each_call) {
    const std::string input = "17:30\nc\n9:15\nq\n";
    const std::string expected = header(1) + E + S + clear_seq + cleared + S + result("8.250", "8.250") + header(2) + E;
    for (const char* function : {"GetConsoleScreenBufferInfo", "FillConsoleOutputCharacterA",
                                 "FillConsoleOutputAttribute", "SetConsoleCursorPosition",
                                 "SetConsoleWindowInfo"}) {
        // The clear at start-up, then the one on c.
        for (const int call : {1, 2}) {
            model::machine m = machine(input, pipe_in, old_console_out);
            m.planted = {{function, call, ERROR_ACCESS_DENIED}};
            const ran r = play(m);
            SCOPED_TRACE(std::string(function) + " failing at call " + std::to_string(call));
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.m.out.written == shown_on(old_console_out, expected)) << r.m.out.written;
            EXPECT_EQ(trouble(r.m), "");
            // A clear that could not read the screen's size draws nothing;
            // any other fills the screen and sets the window, as it can.
            const std::string f = function;
            const bool blind = f == "GetConsoleScreenBufferInfo";
            EXPECT_EQ(r.m.shown.fills, blind || f == "FillConsoleOutputCharacterA" ? 1 : 2);
            EXPECT_EQ(r.m.shown.windows.size(), blind || f == "SetConsoleWindowInfo" ? 1U : 2U);
            for (const SMALL_RECT& w : r.m.shown.windows) {
                EXPECT_EQ(std::vector<int>({w.Left, w.Top, w.Right, w.Bottom}), std::vector<int>({0, 0, 79, 24}));
            }
        }
    }
}

// A console with VT processing is cleared by escapes, which leave what has
// scrolled out of the window where the user can scroll back to it.
TEST(vt_clear, goes_by_escapes_and_keeps_the_scrollback) {
    model::machine m = machine("c\nq\n", pipe_in, console_out);
    m.shown.window = SMALL_RECT{0, 100, 79, 124};
    m.shown.cursor = COORD{0, 110};
    m.shown.cells.assign(std::size_t{80} * 300, L'x');
    const ran r = play(m);
    EXPECT_EQ(r.m.shown.fills, 0);
    EXPECT_TRUE(r.m.shown.windows.empty());
    EXPECT_EQ(count(r.m.out.written, clear_seq), 2U);
    EXPECT_EQ(r.m.shown.row(0), std::string(80, 'x'));
    EXPECT_EQ(r.m.shown.row(99), std::string(80, 'x'));
    EXPECT_EQ(r.m.shown.row(100), "Set 1");
    EXPECT_EQ(trouble(r.m), "");
}

// What is queued when the program ends goes out before the console's mode
// is put back: a clear written after would show as raw escapes.
TEST(end, puts_out_the_queue_before_the_console_mode_goes_back) {
    const ran r = play(machine("17:30\nc\nq\n", pipe_in, console_out));
    EXPECT_EQ(r.m.out.written, clear_seq + banner + header(1) + E + S + clear_seq + cleared + S);
    EXPECT_EQ(r.m.shown.mode, model::machine{}.shown.mode);
    EXPECT_EQ(trouble(r.m), "");
}

}  // namespace
namespace {

// `wide` in the machine's ANSI code page, as a redirected standard error
// gets it.
std::string ansi(const std::wstring& wide) {
    std::string bytes(wide.size() * 2, '\0');
    const int n = WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                                      static_cast<int>(bytes.size()), nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}

// The message for `error`, as it must stand on standard error `err`.
std::string told(const std::string& what, DWORD error, model::kind err, bool german) {
    std::wstring reason = model::message(error, german);
    if (reason.empty()) {
        reason = L"error " + std::to_wstring(error);
    } else {
        reason.resize(reason.size() - 2);  // the system's CR LF
    }
    const std::wstring line = L"elapsed: " + std::wstring(what.begin(), what.end()) + L": " + reason + L"\n";
    return err == model::kind::console ? model::utf8(line) : crlf(ansi(line));
}

// A failure at every call: reads and writes of a session that has every
// kind of line, failed one at a time.
struct sweep {
    const char* name;
    std::string input;
    end in;
    end out;
    model::kind err;
    DWORD read_error;
    DWORD write_error;
    std::size_t short_writes;
    bool german;
};

std::ostream& operator<<(std::ostream& os, const sweep& s) { return os << s.name; }

const std::string mixed = "17:30\n9.30\n9:15\n12345678\nc\n1:00\n0:30\n12:45\n12:15\n\n13:00\nq\n";
// The first line is longer than a read: the file is read twice.
const std::string long_first = std::string(console::block + 10, '1') + "\n" + mixed;

model::machine sweep_machine(const sweep& w) {
    model::machine m = machine(w.input, w.in, w.out);
    m.err.is = w.err;
    m.short_writes = w.short_writes;
    m.german = w.german;
    return m;
}

// Each run that fails ends with status 1 and one whole message with the
// reason of the failure, after output that the whole session begins with;
// a file read from is left on a line's boundary.
void check_failed(const ran& r, const ran& whole, const std::string& message, const std::string& where) {
    EXPECT_EQ(r.status, 1) << where;
    EXPECT_EQ(r.m.err.written, message) << where;
    EXPECT_EQ(whole.m.out.written.compare(0, r.m.out.written.size(), r.m.out.written), 0)
        << where << ": the output is no beginning of the whole session's";
    EXPECT_EQ(trouble(r.m), "") << where;
    if (r.m.in.is == model::kind::file) {
        const std::size_t pos = r.m.in.pos;
        EXPECT_TRUE(pos == 0 || r.m.in.data[pos - 1] == '\n') << where << ": left at byte " << pos;
    }
}

class faults_each_call : public testing::TestWithParam<sweep> {};

TEST_P(faults_each_call, at_every_call_end_with_one_whole_reason) {
    const sweep& w = GetParam();
    const ran whole = play(sweep_machine(w));
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(trouble(whole.m), "");
    ASSERT_GE(whole.m.reads, 1);
    ASSERT_GT(whole.m.writes, 1);
    for (int k = 1; k <= whole.m.reads; ++k) {
        model::machine m = sweep_machine(w);
        m.planted = {{"ReadFile", k, w.read_error}};
        check_failed(play(m), whole, told("read error", w.read_error, w.err, w.german),
                     "read " + std::to_string(k) + " failed");
        if (w.err != model::kind::console) continue;
        // The message's own write fails too: where the console takes no
        // UTF-16, its bytes are written once.
        m.planted.push_back({"WriteConsoleW", 1, ERROR_INVALID_HANDLE});
        std::string bytes = ansi(model::message(w.read_error, w.german));
        bytes.resize(bytes.size() - 2);
        check_failed(play(m), whole, "elapsed: read error: " + bytes + "\n",
                     "read " + std::to_string(k) + " and the message's WriteConsoleW failed");
    }
    for (int k = 1; k <= whole.m.writes; ++k) {
        model::machine m = sweep_machine(w);
        m.planted = {{"WriteFile", k, w.write_error}};
        const ran r = play(m);
        check_failed(r, whole, told("write error", w.write_error, w.err, w.german),
                     "write " + std::to_string(k) + " failed");
        // Nothing is written after it (a message on a console takes no WriteFile).
        if (w.err == model::kind::console) {
            EXPECT_EQ(r.m.writes, k) << "write " << k << " failed";
        }
    }
}

// A number the system has no text for.
constexpr DWORD unknown = 4242;

INSTANTIATE_TEST_SUITE_P(
    windows, faults_each_call,
    testing::Values(
        sweep{"console", mixed, console_in, console_out, model::kind::console, ERROR_INVALID_FUNCTION,
              ERROR_INVALID_HANDLE, 0, false},
        sweep{"files", mixed, file_in, file_out, model::kind::file, ERROR_LOCK_VIOLATION, ERROR_DISK_FULL, 0, false},
        sweep{"long_line_files", long_first, file_in, file_out, model::kind::file, ERROR_LOCK_VIOLATION,
              ERROR_DISK_FULL, 0, false},
        sweep{"pipes_short_writes", mixed, pipe_bytes_in, pipe_out, model::kind::pipe, ERROR_INVALID_HANDLE,
              ERROR_NO_DATA, 5, false},
        sweep{"old_console_german", mixed, console_in, old_console_out, model::kind::console, ERROR_ACCESS_DENIED,
              ERROR_NO_DATA, 3, true},
        sweep{"pipe_to_console_german", mixed, pipe_in, console_out, model::kind::file, unknown, ERROR_DISK_FULL, 7,
              true},
        sweep{"file_to_nul", mixed, file_in, end{"nul", model::kind::nul}, model::kind::console, ERROR_INVALID_FUNCTION,
              unknown, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The message on a console whose WriteConsoleW fails. Refused on every
// call (a console that takes no UTF-16), it is written once through
// WriteFile, in the ANSI code page, after a single try; cut off after a
// part, the part shown is not shown again.
struct refusal {
    const char* name;
    int call;  // the WriteConsoleW that fails, or model::every
    std::size_t short_writes;
    const char* shown;  // what stands on standard error
    int console_writes;
};

std::ostream& operator<<(std::ostream& os, const refusal& r) { return os << r.name; }

class console_messages : public testing::TestWithParam<refusal> {};

TEST_P(console_messages, come_out_once) {
    const refusal& t = GetParam();
    model::machine m = machine("17:30\n", console_in, console_out);
    m.short_writes = t.short_writes;
    m.planted = {{"ReadFile", 1, ERROR_INVALID_FUNCTION}, {"WriteConsoleW", t.call, ERROR_INVALID_HANDLE}};
    const ran r = play(m);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.m.err.written, t.shown);
    EXPECT_EQ(r.m.console_writes, t.console_writes);
    EXPECT_EQ(trouble(r.m), "");
}

INSTANTIATE_TEST_SUITE_P(
    windows, console_messages,
    testing::Values(
        refusal{"refused_on_every_call", model::every, 0, "elapsed: read error: Incorrect function.\n", 1},
        refusal{"cut_off_after_a_part", 2, 5, "elaps", 2}),
    [](const auto& p) { return std::string(p.param.name); });

// A file read from is left just past the last line used, for whoever reads
// it next.
class input_file : public testing::TestWithParam<left_at> {};

TEST_P(input_file, is_left_past_the_last_line_read) {
    const left_at& l = GetParam();
    const ran r = play(machine(l.file, file_in, pipe_out));
    EXPECT_EQ(r.m.in.pos, l.offset);
    EXPECT_EQ(trouble(r.m), "");
}

INSTANTIATE_TEST_SUITE_P(offsets, input_file, testing::ValuesIn(offsets()),
                         [](const auto& p) { return std::string(p.param.name); });

// Writes that come out short, and reads of a byte at a time, change nothing.
TEST(short_writes, change_nothing) {
    for (const std::size_t cap : {1U, 2U, 7U, 4096U}) {
        for (const end& out : {console_out, old_console_out, pipe_out, file_out}) {
            model::machine m = machine(mixed, pipe_bytes_in, out);
            const ran whole = play(m);
            m.short_writes = cap;
            const ran r = play(m);
            EXPECT_EQ(r.m.out.written, whole.m.out.written) << out.name << ", writes of " << cap;
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(trouble(r.m), "");
        }
    }
}

}  // namespace
