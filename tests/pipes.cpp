// Whole sessions through pipes, compared byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console/console.h"
#include "process.h"
#include "sessions.h"
#include "transcript.h"

namespace {

const std::string E = prompt("ending");
const std::string S = prompt("starting");

class transcripts : public testing::TestWithParam<session> {};

TEST_P(transcripts, match_byte_for_byte) {
    const auto& s = GetParam();
    const outcome res = run(s.input);
    EXPECT_EQ(after_banner(res.out), s.expected);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.status, 0);
}

INSTANTIATE_TEST_SUITE_P(sessions, transcripts, testing::ValuesIn(sessions()),
                         [](const auto& p) { return std::string(p.param.name); });

// `minutes` in hours as printf shows them, for an expectation of our own.
std::string in_hours(long long minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(minutes) / 60);
    return text;
}

// Long runs: every set's result line is written whole, wherever it falls in
// the output queue, and the total stays exact however many sets go into it.
// Lines typed before the first set shift where the result lines fall.
struct run_of_sets {
    const char* name;
    std::string before;  // typed at the first ending prompt
    std::string shown;   // what the program answers to it
    const char* set;     // each set, typed
    long long minutes;   // each set's elapsed minutes
    int count;
};

std::ostream& operator<<(std::ostream& os, const run_of_sets& r) { return os << r.name; }

class result_lines : public testing::TestWithParam<run_of_sets> {};

TEST_P(result_lines, are_each_written_and_exact) {
    const auto& r = GetParam();
    std::string want;
    for (int i = 1; i <= r.count; ++i) {
        want += header(i) + E;
        if (i == 1) want += r.shown;
        want += S;
        want += result(in_hours(r.minutes), in_hours(r.minutes * i));
    }
    want += header(r.count + 1) + E;
    const outcome res = run(r.before + repeat(r.set, r.count));
    EXPECT_TRUE(after_banner(res.out) == want) << "the output differs from " << want.size() << " bytes expected";
    EXPECT_EQ(res.status, 0);
}

const std::string long_entries =
    format_error("ending") + E + repeat(too_long + format_error("ending") + E, 5);

INSTANTIATE_TEST_SUITE_P(
    totals, result_lines,
    testing::Values(run_of_sets{"minutes", "", "", "0:01\n0:00\n", 1, 3000},
                    run_of_sets{"thirds_of_an_hour", "", "", "0:20\n0:00\n", 20, 1000},
                    run_of_sets{"long_result_lines_shifted", "x\n" + repeat("12345678\n", 5),
                                long_entries, "99:59\n0:00\n", 5999, 500}),
    [](const auto& p) { return std::string(p.param.name); });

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
// Standard output a memory file sealed against writing: every write fails
// with EPERM, as the kernel says, with no shim.
setup sealed_stdout() {
    setup how;
    how.stdout_fd = ::memfd_create("sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (how.stdout_fd < 0 || ::fcntl(how.stdout_fd, F_ADD_SEALS, F_SEAL_WRITE) < 0) {
        ADD_FAILURE() << "no sealed memory file: " << std::strerror(errno);
    }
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
                disk_full},
        failure{"full_disk_long_session", with_stdout("/dev/full"), repeat("0:01\n0:00\n", 5000),
                disk_full},
        failure{"full_disk_at_end_of_input", with_stdout("/dev/full"), "",
                disk_full},
        failure{"message_waits_for_a_full_stderr", full_stderr(), "17:30\n",
                disk_full},
        failure{"closed_stdout", without_stdout(), "q\n",
                "elapsed: write error: Bad file descriptor\n"},
        failure{"sealed_stdout", sealed_stdout(), "17:30\n9:15\nq\n",
                "elapsed: write error: Operation not permitted\n"},
        failure{"unreadable_stdin", with_stdin("/"), "", "elapsed: read error: Is a directory\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// The offsets, each with standard output where it is, and once with a
// write error before anything is read.
struct offset_case {
    left_at left;
    const char* stdout_path;
};

std::ostream& operator<<(std::ostream& os, const offset_case& c) { return os << c.left; }

std::vector<offset_case> offset_cases() {
    std::vector<offset_case> all;
    for (const left_at& l : offsets()) all.push_back({l, nullptr});
    all.push_back({left_at{"nothing_read_before_a_write_error", after_q, 0}, "/dev/full"});
    return all;
}

class input_file : public testing::TestWithParam<offset_case> {};

TEST_P(input_file, is_left_past_the_last_line_read) {
    const auto& c = GetParam();
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(c.left.file.data(), 1, c.left.file.size(), f), c.left.file.size());
    std::fflush(f);
    const int fd = fileno(f);
    ::lseek(fd, 0, SEEK_SET);
    setup how;
    how.stdin_fd = fd;
    how.stdout_path = c.stdout_path;
    run("", how);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(c.left.offset));
    std::fclose(f);
}

INSTANTIATE_TEST_SUITE_P(offsets, input_file, testing::ValuesIn(offset_cases()),
                         [](const auto& p) { return std::string(p.param.left.name); });

TEST(failures_output, prompt_is_out_before_a_failed_read) {
    const outcome res = run("", with_stdin("/"));
    EXPECT_EQ(after_banner(res.out), header(1) + E);
}

}  // namespace
