// Whole sessions through pipes, compared byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <unistd.h>

#include "console/console.h"
#include "process.h"
#include "transcript.h"

namespace {

const std::string E = prompt("ending");
const std::string S = prompt("starting");

// Splits off the banner line and the empty line after it.
std::string after_banner(const std::string& out) {
    static const std::regex banner(
        "Elapsed time calculator, version [0-9]+\\.[0-9]+\\.[0-9]+, [0-9]{4}-[0-9]{2}-[0-9]{2}\n\n");
    std::smatch m;
    if (!std::regex_search(out, m, banner, std::regex_constants::match_continuous)) {
        ADD_FAILURE() << "no banner at the start of: " << out.substr(0, 80);
        return out;
    }
    return out.substr(static_cast<std::size_t>(m.length(0)));
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct session {
    const char* name;
    std::string input;
    std::string expected;  // everything after the banner
};

std::ostream& operator<<(std::ostream& os, const session& s) { return os << s.name; }

class transcripts : public testing::TestWithParam<session> {};

TEST_P(transcripts, match_byte_for_byte) {
    const auto& s = GetParam();
    const outcome res = run(s.input);
    EXPECT_EQ(after_banner(res.out), s.expected);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
}

// Sets 1 to 3 bring the running total to 12.500.
const std::string three_sets = "17:30\n9:15\n12:45\n12:15\n13:45\n10:00\n";
const std::string three_sets_out =
    set_of(1, "8.250", "8.250") + set_of(2, "0.500", "8.750") + set_of(3, "3.750", "12.500");

INSTANTIATE_TEST_SUITE_P(
    sessions, transcripts,
    testing::Values(
        session{"first_set", "17:30\n9:15\nq\n", set_of(1, "8.250", "8.250") + header(2) + E},
        session{"second_set", "17:30\n9:15\n12:45\n12:15\nQ\n",
                set_of(1, "8.250", "8.250") + set_of(2, "0.500", "8.750") + header(3) + E},
        session{"small_values",
                "1:20\n0:05\n0:01\n0:00\n0:20\n0:00\n100:00\n0:00\nq\n",
                set_of(1, "1.250", "1.250") + set_of(2, "0.017", "1.267") +
                    set_of(3, "0.333", "1.600") + set_of(4, "100.000", "101.600") + header(5) + E},
        session{"loose_syntax", "930\n093\n:45\n7:\n1:2:3\n::\n12;75\n25:00\nq\n",
                set_of(1, "837.000", "837.000") + set_of(2, "5.750", "842.750") +
                    set_of(3, "1.383", "844.133") + set_of(4, "0.250", "844.383") + header(5) + E},
        session{"format_error_then_prompt", "9.30\n 9:30\n9:30 \n-1:00\nq\n",
                header(1) + E + format_error("ending") + E + format_error("ending") + E +
                    format_error("ending") + E + format_error("ending") + E},
        session{"format_error_at_starting", "17:30\nx\n9:15\nq\n",
                header(1) + E + S + format_error("starting") + S + result("8.250", "8.250") +
                    header(2) + E},
        session{"too_long", "12345678\n123:456\n123:45\n0:00\nq\n",
                header(1) + E + too_long + format_error("ending") + E + too_long +
                    format_error("ending") + E + S + result("123.750", "123.750") + header(2) + E},
        session{"clear_all", "Clear all\nq\n", header(1) + E + cleared + too_long + E},
        session{"clear_at_first_prompt_of_set_4", three_sets + "c\n2:00\n1:00\nq\n",
                three_sets_out + header(4) + E + cleared + E + S + result("1.000", "1.000") +
                    header(2) + E},
        session{"clear_at_starting_prompt", "17:30\n9:15\n12:45\nCancel\n12:15\nq\n",
                set_of(1, "8.250", "8.250") + header(2) + E + S + cleared + S +
                    result("0.500", "0.500") + header(2) + E},
        session{"quit_at_ending", "17:30\n9:15\nquit\n9:00\n8:00\n",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"quit_at_starting", "17:30\nq!\n9:00\n", header(1) + E + S},
        session{"quit_upper_at_starting", "17:30\nQ\n", header(1) + E + S},
        session{"empty_lines", "\n\nq\n", set_of(1, "0.000", "0.000") + header(2) + E},
        session{"end_of_input_mid_set", "17:30\n", header(1) + E + S},
        session{"end_of_input_at_once", "", header(1) + E},
        session{"last_line_without_line_feed", "17:30\n9:15",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"crlf", "17:30\r\n9:15\r\nq\r\n", set_of(1, "8.250", "8.250") + header(2) + E},
        session{"cr_after_the_last_line_is_no_line", "17:30\n\r", header(1) + E + S},
        session{"cr_alone_is_no_line", "\r", header(1) + E},
        session{"crs_closing_a_last_line", "17:30\n9:15\r\r",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"cr_anywhere", "\r1\r7:3\r0\n9:15\r\r\nq\n",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"control_and_high_bytes", std::string("12\0:30\n\t\n\xe9:00\n", 14) + "q\n",
                header(1) + E + format_error("ending") + E + format_error("ending") + E +
                    format_error("ending") + E},
        session{"shift_across_noon", "1:30\n9:00\n12:15\n12:45\n9:00\n9:00\n0:00\n20:00\nq\n",
                set_of(1, "4.500", "4.500") + set_of(2, "11.500", "16.000") +
                    set_of(3, "0.000", "16.000") + set_of(4, "-8.000", "8.000") + header(5) + E},
        session{"large_entries_exact", "99999:\n:99999\nq\n",
                set_of(1, "98332.350", "98332.350") + header(2) + E},
        session{"total_back_to_zero", "0:00\n20:00\n8:00\n0:00\nq\n",
                set_of(1, "-8.000", "-8.000") + set_of(2, "8.000", "0.000") + header(3) + E}),
    [](const auto& p) { return std::string(p.param.name); });

// Long runs: the total is exact, however many sets go into it.
TEST(totals, stay_exact_over_thousands_of_sets) {
    struct {
        const char* set;
        int count;
        const char* total;
    } const cases[] = {{"0:01\n0:00\n", 3000, "50.000"}, {"0:20\n0:00\n", 1000, "333.333"}};
    for (const auto& c : cases) {
        const outcome res = run(repeat(c.set, c.count));
        const std::string last = "running total is " + std::string(c.total) + "\n";
        EXPECT_NE(res.out.find(last), std::string::npos) << c.set;
        EXPECT_EQ(res.out.rfind("\nSet "), res.out.find("\nSet " + std::to_string(c.count + 1)));
        EXPECT_EQ(res.status, 0);
    }
}

TEST(totals, set_numbers_go_past_16_bits) {
    const outcome res = run(repeat("\n", 2 * 32770));
    for (const int n : {32767, 32768, 32769, 32771}) {
        EXPECT_NE(res.out.find(header(n) + E), std::string::npos) << n;
    }
    EXPECT_EQ(res.out.find("\nSet -"), std::string::npos);
    EXPECT_EQ(res.out.find("\nSet 0"), std::string::npos);
}

TEST(lines, a_huge_line_is_one_too_long_entry) {
    const std::string huge(8 << 20, '7');
    const outcome res = run("c" + huge + "\n" + huge + "\n0:30\n0:00\nq\n");
    EXPECT_EQ(after_banner(res.out), header(1) + E + cleared + too_long + E + too_long +
                                         format_error("ending") + E + S +
                                         result("0.500", "0.500") + header(2) + E);
}

TEST(escapes, never_reach_a_pipe) {
    for (const char* term : {"TERM=xterm", "TERM=dumb", "TERM"}) {
        setup how;
        how.env = {term};
        const outcome res = run("c\n17:30\n9:15\nq\n", how);
        EXPECT_EQ(res.out.find('\x1b'), std::string::npos) << term;
        EXPECT_EQ(res.status, 0);
    }
}

// A driver on plain pipes sees each prompt before it answers; a standard
// input left non-blocking is waited on all the same. Where the fault shim
// can tell it, each answer is typed only once the program waits in poll, so
// that the wait is what is tested.
class interactive : public testing::TestWithParam<bool> {};

TEST_P(interactive, every_prompt_arrives_before_the_wait) {
    setup how;
    how.nonblocking_stdin = GetParam();
    notify_pipe notify;
    const bool told = GetParam() && shim_works();
    if (told) how.faults = {notify.setting()};
    peer p = start_pipes(how);
    const auto answer = [&](const char* keys) {
        if (told) {
            ASSERT_TRUE(notify.polled());
        }
        type(p, keys);
    };
    ASSERT_TRUE(await(p, header(1) + E));
    answer("17:30\n");
    ASSERT_TRUE(await(p, E + S));
    answer("9:15\n");
    ASSERT_TRUE(await(p, result("8.250", "8.250") + header(2) + E));
    answer("9.30\n");
    ASSERT_TRUE(await(p, header(2) + E + format_error("ending") + E));
    answer("q\n");
    EXPECT_EQ(finish(p), 0);
}

INSTANTIATE_TEST_SUITE_P(stdin, interactive, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "nonblocking" : "blocking"; });

struct failure {
    const char* name;
    setup how;
    std::string input;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const failure& f) { return os << f.name; }

class failures : public testing::TestWithParam<failure> {};

// An I/O failure is told once on stderr and the status says so.
TEST_P(failures, are_reported_once_with_status_1) {
    const auto& f = GetParam();
    const outcome res = run(f.input, f.how);
    if (windows_program()) {
        // "elapsed: write error: " and one line of the system's own words.
        const std::size_t reason = f.err.find(": ", 9) + 2;
        EXPECT_EQ(res.err.substr(0, reason), f.err.substr(0, reason));
        EXPECT_EQ(res.err.find('\n'), res.err.size() - 1) << res.err;
    } else {
        EXPECT_EQ(res.err, f.err);
    }
    EXPECT_EQ(res.status, 1);
}

setup with_stdout(const char* path) {
    setup how;
    how.stdout_path = path;
    return how;
}
setup without_stdout() {
    setup how;
    how.close_stdout = true;
    return how;
}
setup full_stderr() {
    setup how = with_stdout("/dev/full");
    how.full_stderr = true;
    return how;
}
setup with_stdin(const char* path) {
    setup how;
    how.stdin_path = path;
    return how;
}

INSTANTIATE_TEST_SUITE_P(
    io, failures,
    testing::Values(
        failure{"full_disk", with_stdout("/dev/full"), "17:30\n9:15\nq\n",
                "elapsed: write error: No space left on device\n"},
        failure{"full_disk_long_session", with_stdout("/dev/full"), repeat("0:01\n0:00\n", 5000),
                "elapsed: write error: No space left on device\n"},
        failure{"full_disk_at_end_of_input", with_stdout("/dev/full"), "",
                "elapsed: write error: No space left on device\n"},
        failure{"message_waits_for_a_full_stderr", full_stderr(), "17:30\n",
                "elapsed: write error: No space left on device\n"},
        failure{"closed_stdout", without_stdout(), "q\n",
                "elapsed: write error: Bad file descriptor\n"},
        failure{"unreadable_stdin", with_stdin("/"), "", "elapsed: read error: Is a directory\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Stopping early, the program leaves a shared input file just past the last
// line it read, so that `{ elapsed; cat; } <file` gives cat the rest.
struct offset_case {
    const char* name;
    std::string file;
    const char* stdout_path;
    std::size_t offset;
};

std::ostream& operator<<(std::ostream& os, const offset_case& c) { return os << c.name; }

class input_file : public testing::TestWithParam<offset_case> {};

TEST_P(input_file, is_left_past_the_last_line_read) {
    const auto& c = GetParam();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(c.file.data(), 1, c.file.size(), f), c.file.size());
    std::fflush(f);
    const int fd = fileno(f);
    ::lseek(fd, 0, SEEK_SET);
    setup how;
    how.stdin_fd = fd;
    how.stdout_path = c.stdout_path;
    run("", how);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.offset));
    std::fclose(f);
}

const std::string after_q = "17:30\n9:15\n0:00\nq\nnot ours\n";
const std::string long_rest = "q\n" + std::string(100000, 'x') + "\n";
// The first line ends 2 bytes before the end of the first block of input:
// "12:45" spans the boundary.
const std::string across = std::string(console::block - 3, '1') + "\n12:45\n12:15\nq\nnot ours\n";

INSTANTIATE_TEST_SUITE_P(
    offsets, input_file,
    testing::Values(offset_case{"after_q", after_q, nullptr, after_q.find("not")},
                    offset_case{"after_quit_at_starting", "1:00\r\nQuit\r\n2:00\n", nullptr, 12},
                    offset_case{"at_the_end", "17:30\n9:15\n", nullptr, 11},
                    offset_case{"one_byte_left_after_q", "17:30\nq\nx", nullptr, 8},
                    offset_case{"last_line_without_line_feed", "17:30\n9:15\n1:00", nullptr, 15},
                    offset_case{"rest_longer_than_a_block", long_rest, nullptr, 2},
                    offset_case{"after_a_line_across_two_blocks", across, nullptr,
                                across.find("not")},
                    offset_case{"nothing_read_before_a_write_error", after_q, "/dev/full", 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(failures_output, prompt_is_out_before_a_failed_read) {
    const outcome res = run("", with_stdin("/"));
    EXPECT_EQ(after_banner(res.out), header(1) + E);
}

}  // namespace
