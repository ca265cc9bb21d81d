// What console.h and entry.h promise the code that calls them, each promise
// held where it is made: the console on a pipe and a scratch file, input()
// through its header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "console/console.h"
#include "entry/entry.h"
#include "transcript.h"

namespace {

#ifdef _WIN32
const std::string line_end = "\r\n";  // as a file gets it
#else
const std::string line_end = "\n";
#endif

// `text` waiting in a pipe whose writer has gone: a console's input.
int fed(std::string_view text) {
    int fds[2] = {-1, -1};
#ifdef _WIN32
    const int made = ::_pipe(fds, 1 << 16, _O_BINARY);
#else
    const int made = ::pipe(fds);
#endif
    EXPECT_EQ(made, 0);
    EXPECT_EQ(::write(fds[1], text.data(), static_cast<unsigned>(text.size())),
              static_cast<long>(text.size()));
    ::close(fds[1]);
    return fds[0];
}

// A scratch file to write to, and what has been written to it.
struct sink {
    std::FILE* file = std::tmpfile();
    sink() { EXPECT_NE(file, nullptr); }
    sink(const sink&) = delete;
    sink& operator=(const sink&) = delete;
    ~sink() {
        if (file != nullptr) std::fclose(file);
    }
    int fd() const { return fileno(file); }
    std::string text() const {
        std::fseek(file, 0, SEEK_END);
        std::string all(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        all.resize(std::fread(all.data(), 1, all.size(), file));
        return all;
    }
};

// Standard error sent to a scratch file while it lives.
struct stderr_caught {
    sink to;
    int saved = ::dup(2);
    stderr_caught() { ::dup2(to.fd(), 2); }
    stderr_caught(const stderr_caught&) = delete;
    stderr_caught& operator=(const stderr_caught&) = delete;
    ~stderr_caught() { restore(); }
    void restore() {
        if (saved < 0) return;
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
};

// The status that `ends` ends with, by console::ended; -1 where it returns.
template <typename F>
int status_of(F ends) {
    try {
        ends();
    } catch (const console::ended& e) {
        return e.status;
    }
    return -1;
}

// What fail() reports comes after everything queued before it: a user who
// meets a failure still sees the lines that led to it.
TEST(console, fail_puts_out_what_was_queued_then_its_message) {
    sink out;
    const int in = fed("");
    stderr_caught err;
    console::open(in, out.fd());
    console::write("queued");
    const int status = status_of([] { console::fail("boom"); });
    err.restore();
    ::close(in);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.text(), "queued");
    EXPECT_EQ(err.to.text(), "elapsed: boom" + line_end);
}

// Whatever is queued goes out whole, by flush() or by end(), however little
// or much it is: one byte, a queue short of full, full, and one byte past.
TEST(console, puts_out_a_queue_of_any_size) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, console::block - 1, console::block,
                                   console::block + 1}) {
        for (const bool ending : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (ending ? " bytes, then end()" : " bytes, then flush()"));
            sink out;
            const int in = fed("");
            console::open(in, out.fd());
            std::string text(size, 'x');
            text.front() = 'a';
            text.back() = 'z';
            console::write(text);
            if (ending) {
                EXPECT_EQ(status_of([] { console::end(0); }), 0);
            } else {
                console::flush();
            }
            ::close(in);
            EXPECT_TRUE(out.text() == text) << out.text().size() << " bytes written";
        }
    }
}

// open() starts afresh, whatever the console it replaces had read, queued,
// met the end of or failed on: a harness runs the whole program many times
// in one process.
TEST(console, open_forgets_all_earlier_state) {
    std::string_view text;
    buffer buf;
    // Input read ahead, and input that has ended: after one line() on the
    // first, the next console reads its own first line.
    const struct {
        const char* what;
        const char* first;
        bool got;
    } inputs[] = {{"input read ahead", "1\n2\n", true}, {"input ended", "", false}};
    for (const auto& i : inputs) {
        SCOPED_TRACE(i.what);
        const int first = fed(i.first);
        const int second = fed("x\n");
        sink out;
        console::open(first, out.fd());
        EXPECT_EQ(console::line(text, buf.data(), buf.size()), i.got);
        console::open(second, out.fd());
        EXPECT_TRUE(console::line(text, buf.data(), buf.size()));
        EXPECT_EQ(text, "x");
        ::close(first);
        ::close(second);
    }
    {
        SCOPED_TRACE("output queued");
        sink first;
        sink second;
        const int in = fed("");
        console::open(in, first.fd());
        console::write("abc");
        console::open(in, second.fd());
        console::write("def");
        console::flush();
        EXPECT_EQ(first.text(), "");
        EXPECT_EQ(second.text(), "def");
        ::close(in);
    }
    {
        SCOPED_TRACE("a write failed");
        const int in = fed("");
        sink out;
        stderr_caught err;
        console::open(in, in);  // a pipe's reading end takes no writes
        console::write("lost");
        EXPECT_EQ(status_of([] { console::flush(); }), 1);
        err.restore();
        console::open(in, out.fd());
        console::write("kept");
        console::flush();
        EXPECT_EQ(out.text(), "kept");
        ::close(in);
    }
}

// Once input has ended, every later line() says so again, and leaves no
// text behind, whatever the caller's view held.
TEST(console, line_after_the_end_is_false_and_empty) {
    const int in = fed("a\nb");
    sink out;
    console::open(in, out.fd());
    std::string_view text;
    buffer buf;
    EXPECT_TRUE(console::line(text, buf.data(), buf.size()));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(console::line(text, buf.data(), buf.size()));
    EXPECT_EQ(text, "b");
    for (int again = 0; again < 2; ++again) {
        text = "stale";
        EXPECT_FALSE(console::line(text, buf.data(), buf.size()));
        EXPECT_TRUE(text.empty()) << text;
    }
    ::close(in);
}

// input() comes back with 0 and an accepted entry, having let C reset the
// running state; Q and the end of input end with status 0 instead.
struct dialogue {
    const char* name;
    const char* typed;
    int status;  // -1: input() returned
    const char* time;
    std::int64_t total;
    std::int64_t set;
};

std::ostream& operator<<(std::ostream& os, const dialogue& d) { return os << d.name; }

class entries_asked : public testing::TestWithParam<dialogue> {};

TEST_P(entries_asked, return_0_with_an_accepted_entry) {
    const auto& d = GetParam();
    const int in = fed(d.typed);
    sink out;
    console::open(in, out.fd());
    buffer buf;
    std::string_view time = "unset";
    std::int64_t total = 750;
    std::int64_t set = 4;
    int returned = -2;
    const int status = status_of([&] { returned = input(buf, time, "ending", total, set); });
    ::close(in);
    EXPECT_EQ(status, d.status);
    if (d.status == -1) {
        EXPECT_EQ(returned, 0);
        EXPECT_EQ(time, d.time);
    }
    EXPECT_EQ(total, d.total);
    EXPECT_EQ(set, d.set);
}

INSTANTIATE_TEST_SUITE_P(
    input, entries_asked,
    testing::Values(dialogue{"accepted_at_once", "17:30\n9:15\n", -1, "17:30", 750, 4},
                    dialogue{"empty_line", "\n", -1, "", 750, 4},
                    dialogue{"after_a_format_error", "9.30\n7:\n", -1, "7:", 750, 4},
                    dialogue{"after_a_long_line", "12345678\n:45\n", -1, ":45", 750, 4},
                    dialogue{"after_a_clear", "c\n1:00\n", -1, "1:00", 0, 1},
                    dialogue{"quit", "q\n17:30\n", 0, "", 750, 4},
                    dialogue{"quit_after_a_clear", "Clear\nQuit\n", 0, "", 0, 1},
                    dialogue{"end_of_input", "9.30\n", 0, "", 750, 4}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
