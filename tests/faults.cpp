// The program in a hostile environment: the fault shim (shim.cpp) makes its
// reads, writes and polls fail, stop short or come back interrupted, and
// counts what the program does while it waits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <unistd.h>

#include "console/console.h"
#include "process.h"
#include "sessions.h"
#include "transcript.h"

namespace {

// A regular file shared as standard input, so that its offset can be read
// once the program is done.
struct shared_file {
    std::FILE* file;
    explicit shared_file(const std::string& text) : file(std::tmpfile()) {
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
            std::fflush(file) != 0) {
            ADD_FAILURE() << "no scratch file";
        }
        ::lseek(fd(), 0, SEEK_SET);
    }
    shared_file(const shared_file&) = delete;
    shared_file& operator=(const shared_file&) = delete;
    ~shared_file() {
        if (file != nullptr) std::fclose(file);
    }
    int fd() const { return file != nullptr ? fileno(file) : -1; }
    off_t offset() const { return ::lseek(fd(), 0, SEEK_CUR); }
};

// Where the shim writes its counts: a file with no name, which nothing can
// leave behind, handed to the program as a descriptor.
struct log_file {
    std::FILE* file = std::tmpfile();
    log_file() {
        if (file == nullptr) ADD_FAILURE() << "no scratch file";
    }
    log_file(const log_file&) = delete;
    log_file& operator=(const log_file&) = delete;
    ~log_file() {
        if (file != nullptr) std::fclose(file);
    }
    std::string setting() const { return "ELAPSED_FAULT_LOG=" + std::to_string(file != nullptr ? fileno(file) : -1); }
    // The counts the shim wrote at the program's exit: "read", "write", ...
    std::map<std::string, long> counts() const {
        std::map<std::string, long> c;
        if (file == nullptr) return c;
        std::rewind(file);
        char item[64];
        while (std::fscanf(file, "%63s", item) == 1) {
            const char* eq = std::strchr(item, '=');
            if (eq != nullptr) c[std::string(item, static_cast<std::size_t>(eq - item))] = std::atol(eq + 1);
        }
        return c;
    }
};

struct ran {
    outcome shown;
    off_t offset;
};

// Runs the program on `input` as a shared file, with the shim's `faults`.
ran run_file(const std::string& input, std::vector<std::string> faults) {
    shared_file file(input);
    setup how;
    how.stdin_fd = file.fd();
    how.faults = std::move(faults);
    if (how.faults.empty()) how.faults.emplace_back("ELAPSED_FAULT_NONE=1");
    ran r{run("", how), 0};
    r.offset = file.offset();
    return r;
}

// True when `offset` is the start of a line of `input` (or its end).
bool on_line_boundary(const std::string& input, off_t offset) {
    const auto at = static_cast<std::size_t>(offset);
    return at == 0 || (at <= input.size() && input[at - 1] == '\n');
}

// Sessions that reach every kind of line, a rest after q, and more than one
// block of input.
struct hostile {
    const char* name;
    std::string input;
};

const hostile sessions_hit[] = {
    {"mixed", "17:30\n9:15\n12:45\n12:15\n9.30\nClear all\n1:00\r\n0:30\r\n1:00\nc\n2:00\nq\nnot ours\n"},
    {"no_final_line_feed", "17:30\n9:15\n1:00\n0:30"},
    {"long", repeat("0:20\n0:00\n", 1000) + "Q\nnot ours\n"},
    {"huge_line", std::string(200000, '7') + "\n0:30\n0:00\nq\nnot ours\n"},
};

// Interruptions, waits and short counts change nothing that anyone sees:
// the output, the status and the offset are those of a run without them.
struct transparent {
    const char* name;
    std::vector<std::string> faults;
};

std::ostream& operator<<(std::ostream& os, const transparent& t) { return os << t.name; }

class faults_transparent : public testing::TestWithParam<transparent> {};

TEST_P(faults_transparent, change_nothing_seen) {
    for (const auto& s : sessions_hit) {
        const ran clean = run_file(s.input, {});
        const ran hit = run_file(s.input, GetParam().faults);
        EXPECT_EQ(hit.shown.out, clean.shown.out) << s.name;
        EXPECT_EQ(hit.shown.err, "") << s.name;
        EXPECT_EQ(hit.shown.status, 0) << s.name;
        EXPECT_EQ(hit.offset, clean.offset) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    shim, faults_transparent,
    testing::Values(
        transparent{"read_eintr_2", {"ELAPSED_FAULT_READ=eintr:2"}},
        transparent{"read_eintr_3", {"ELAPSED_FAULT_READ=eintr:3"}},
        transparent{"read_eagain_2", {"ELAPSED_FAULT_READ=eagain:2"}},
        transparent{"read_eagain_5", {"ELAPSED_FAULT_READ=eagain:5"}},
        transparent{"read_one_byte", {"ELAPSED_FAULT_READ=short1:1"}},
        transparent{"read_three_bytes_every_2", {"ELAPSED_FAULT_READ=short3:2"}},
        transparent{"read_short_and_interrupted", {"ELAPSED_FAULT_READ=short3:1,eintr:4,eagain:7"}},
        transparent{"write_eintr_2", {"ELAPSED_FAULT_WRITE=eintr:2"}},
        transparent{"write_eintr_3", {"ELAPSED_FAULT_WRITE=eintr:3"}},
        transparent{"write_eagain_2", {"ELAPSED_FAULT_WRITE=eagain:2"}},
        transparent{"write_one_byte_every_3", {"ELAPSED_FAULT_WRITE=short1:3"}},
        transparent{"write_three_bytes", {"ELAPSED_FAULT_WRITE=short3:1"}},
        transparent{"poll_interrupted", {"ELAPSED_FAULT_READ=eagain:2", "ELAPSED_FAULT_WRITE=eagain:2",
                                         "ELAPSED_FAULT_POLL=eintr:2"}},
        transparent{"both_short_and_interrupted",
                    {"ELAPSED_FAULT_READ=short1:1,eintr:5", "ELAPSED_FAULT_WRITE=short3:2,eagain:3"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A failure at the k-th read, or at the k-th write, for every k that a
// session reaches: status 1, the reason once on stderr, a prefix of the
// right output, and the input left on a line boundary. Short reads make a
// read, and a flush before it, of every few bytes, so that failures fall in
// the middle of lines.
TEST(faults_each_call, fails_cleanly_at_every_read_and_write) {
    const std::string input = sessions_hit[0].input;
    const std::string reads = "ELAPSED_FAULT_READ=short3:1";
    log_file log;
    const ran clean = run_file(input, {reads, log.setting()});
    ASSERT_EQ(clean.shown.status, 0);
    const auto counts = log.counts();
    const long read_calls = counts.at("read");
    const long write_calls = counts.at("stdout_write");
    ASSERT_GT(read_calls, 10);
    ASSERT_GT(write_calls, 10);

    struct kind {
        const char* what;
        long calls;
        const char* message;
    } const kinds[] = {{"read", read_calls, "elapsed: read error: Input/output error\n"},
                       {"write", write_calls, disk_full.c_str()}};
    for (const auto& k : kinds) {
        for (long n = 1; n <= k.calls; ++n) {
            std::vector<std::string> faults{reads};
            if (std::string(k.what) == "read") {
                faults[0] += ",fail:" + std::to_string(n);
            } else {
                faults.push_back("ELAPSED_FAULT_WRITE=fail:" + std::to_string(n));
            }
            const ran hit = run_file(input, faults);
            SCOPED_TRACE(std::string(k.what) + " " + std::to_string(n));
            EXPECT_EQ(hit.shown.status, 1);
            EXPECT_EQ(hit.shown.err, k.message);
            EXPECT_EQ(clean.shown.out.compare(0, hit.shown.out.size(), hit.shown.out), 0)
                << hit.shown.out;
            EXPECT_TRUE(on_line_boundary(input, hit.offset)) << "offset " << hit.offset;
        }
    }
}

// One call that fails with each errno that POSIX or Linux documents for
// read(2), write(2) and poll(2) (with EPERM, which a FUSE file's read can
// give, and which a seccomp filter can give any call): EINTR and EAGAIN are
// tried again, or waited on, and change nothing seen; every other is told
// once, in its own words, and ends with status 1, leaving the input on a
// line boundary. A poll is made while waiting to read (POLL_IN) or to write
// (POLL_OUT), and its failure is told as that read's or write's.
struct errno_case {
    const char* call;  // READ, WRITE, POLL_IN or POLL_OUT
    const char* name;
    int error;
};

std::ostream& operator<<(std::ostream& os, const errno_case& c) { return os << c.call << "_" << c.name; }

std::vector<errno_case> errno_cases() {
    const std::pair<const char*, int> read_errors[] = {
        {"EINTR", EINTR},     {"EAGAIN", EAGAIN},         {"EPERM", EPERM},
        {"EIO", EIO},         {"EBADF", EBADF},           {"EFAULT", EFAULT},
        {"EINVAL", EINVAL},   {"EISDIR", EISDIR},         {"ENXIO", ENXIO},
        {"ENOMEM", ENOMEM},   {"EOVERFLOW", EOVERFLOW},   {"ENOBUFS", ENOBUFS},
        {"EBADMSG", EBADMSG}, {"ECONNRESET", ECONNRESET}, {"ENOTCONN", ENOTCONN},
        {"ETIMEDOUT", ETIMEDOUT}};
    const std::pair<const char*, int> write_errors[] = {
        {"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"EPERM", EPERM},
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EBADF", EBADF},
        {"EFAULT", EFAULT}, {"EINVAL", EINVAL}, {"EDQUOT", EDQUOT},
        {"EFBIG", EFBIG},   {"EPIPE", EPIPE},   {"EDESTADDRREQ", EDESTADDRREQ},
        {"EACCES", EACCES}, {"ENXIO", ENXIO},   {"ENOBUFS", ENOBUFS},
        {"ECONNRESET", ECONNRESET}, {"ENETDOWN", ENETDOWN}, {"ENETUNREACH", ENETUNREACH},
        {"ERANGE", ERANGE}};
    const std::pair<const char*, int> poll_errors[] = {
        {"EINTR", EINTR}, {"EPERM", EPERM}, {"EFAULT", EFAULT}, {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM}};
    std::vector<errno_case> all;
    for (const auto& [name, error] : read_errors) all.push_back({"READ", name, error});
    for (const auto& [name, error] : write_errors) all.push_back({"WRITE", name, error});
    for (const char* call : {"POLL_IN", "POLL_OUT"}) {
        for (const auto& [name, error] : poll_errors) all.push_back({call, name, error});
    }
    return all;
}

// The shim's settings under which `call` is made many times in a session:
// reads of 3 bytes, each after a flush, and for a poll a read or a write
// that finds nothing ready every second time.
std::vector<std::string> making_calls(const std::string& call) {
    if (call == "POLL_IN") return {"ELAPSED_FAULT_READ=eagain:2,short3:1"};
    if (call == "POLL_OUT") return {"ELAPSED_FAULT_READ=short3:1", "ELAPSED_FAULT_WRITE=eagain:2"};
    return {"ELAPSED_FAULT_READ=short3:1"};
}

class faults_errno : public testing::TestWithParam<errno_case> {};

TEST_P(faults_errno, is_retried_or_told_once_with_its_reason) {
    const auto& c = GetParam();
    const std::string call = c.call;
    const std::string input = sessions_hit[0].input;
    const std::string fault = std::string("fail:4:") + c.name;
    const std::vector<std::string> calls = making_calls(call);
    const ran clean = run_file(input, calls);
    std::vector<std::string> faults = calls;
    if (call == "READ") {
        faults[0] += "," + fault;
    } else {
        faults.push_back("ELAPSED_FAULT_" + call.substr(0, call.find('_')) + "=" + fault);
    }
    const ran hit = run_file(input, faults);
    if (c.error == EINTR || c.error == EAGAIN) {
        EXPECT_EQ(hit.shown.out, clean.shown.out);
        EXPECT_EQ(hit.shown.err, "");
        EXPECT_EQ(hit.shown.status, 0);
        EXPECT_EQ(hit.offset, clean.offset);
        return;
    }
    const std::string what = call == "READ" || call == "POLL_IN" ? "read" : "write";
    EXPECT_EQ(hit.shown.err, "elapsed: " + what + " error: " + std::strerror(c.error) + "\n");
    EXPECT_EQ(hit.shown.status, 1);
    EXPECT_EQ(clean.shown.out.compare(0, hit.shown.out.size(), hit.shown.out), 0) << hit.shown.out;
    EXPECT_TRUE(on_line_boundary(input, hit.offset)) << "offset " << hit.offset;
    EXPECT_LT(hit.offset, clean.offset);
}

INSTANTIATE_TEST_SUITE_P(shim, faults_errno, testing::ValuesIn(errno_cases()), [](const auto& p) {
    return std::string(p.param.call) + "_" + p.param.name;
});

// Where a line spans two blocks of input, a failure between the blocks
// gives the line's first part back: the next reader starts at the line.
struct mid_line {
    const char* name;
    std::string faults;
};

std::ostream& operator<<(std::ostream& os, const mid_line& m) { return os << m.name; }

class faults_offsets : public testing::TestWithParam<mid_line> {};

TEST_P(faults_offsets, a_line_across_two_blocks_is_given_back_whole) {
    const ran hit = run_file(across, {GetParam().faults});
    EXPECT_EQ(hit.shown.status, 1);
    EXPECT_EQ(hit.offset, static_cast<off_t>(first_of_across.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(
    shim, faults_offsets,
    testing::Values(mid_line{"read_error", "ELAPSED_FAULT_READ=fail:2"},
                    // The first write is the prompt, the second the flush
                    // before the second block is read.
                    mid_line{"write_error", "ELAPSED_FAULT_WRITE=fail:2"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(faults_offsets, a_write_error_after_some_sets_leaves_the_next_line) {
    // With one byte a read, every set is flushed before the next line is
    // read; the write before last fails, after two sets.
    const std::string input = "17:30\n9:15\n12:45\n12:15\n1:00\n0:30\nq\n";
    const std::string reads = "ELAPSED_FAULT_READ=short1:1";
    log_file log;
    ASSERT_EQ(run_file(input, {reads, log.setting()}).shown.status, 0);
    const long writes = log.counts().at("stdout_write");
    const ran hit =
        run_file(input, {reads, "ELAPSED_FAULT_WRITE=fail:" + std::to_string(writes - 1)});
    EXPECT_EQ(hit.shown.status, 1);
    EXPECT_NE(hit.shown.out.find(result("0.500", "8.750")), std::string::npos) << hit.shown.out;
    EXPECT_TRUE(on_line_boundary(input, hit.offset)) << hit.offset;
    EXPECT_GT(hit.offset, 11);
}

// A poll that fails with anything but EINTR is an error, told once; trying
// again at once would spin for ever.
struct poll_failure {
    const char* name;
    std::string input;
    std::vector<std::string> faults;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const poll_failure& p) { return os << p.name; }

class faults_poll : public testing::TestWithParam<poll_failure> {};

TEST_P(faults_poll, is_an_error_not_a_spin) {
    const auto& p = GetParam();
    std::vector<std::string> faults = p.faults;
    faults.emplace_back("ELAPSED_FAULT_POLL=fail:1");
    const ran hit = run_file(p.input, faults);
    EXPECT_EQ(hit.shown.status, 1);
    EXPECT_EQ(hit.shown.err, p.err);
}

INSTANTIATE_TEST_SUITE_P(
    shim, faults_poll,
    testing::Values(poll_failure{"waiting_to_read", "17:30\n", {"ELAPSED_FAULT_READ=eagain:1"},
                                 "elapsed: read error: Cannot allocate memory\n"},
                    // The first write goes out; the second meets a full pipe.
                    poll_failure{"waiting_to_write", "17:30\n9:15\nq\n",
                                 {"ELAPSED_FAULT_WRITE=eagain:2"},
                                 "elapsed: write error: Cannot allocate memory\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Waiting costs nothing: a descriptor that others left non-blocking is
// waited on with poll, never read or written in a loop.
TEST(faults_waiting, an_idle_nonblocking_stdin_is_read_only_a_few_times) {
    notify_pipe notify;
    log_file log;
    setup how;
    how.nonblocking_stdin = true;
    how.faults = {notify.setting(), log.setting()};
    peer p = start_pipes(how);
    ASSERT_TRUE(notify.polled());  // waiting before any key arrives
    ::usleep(1000 * 1000);
    type(p, "17:30\n9:15\nq\n");
    EXPECT_EQ(finish(p), 0);
    EXPECT_NE(p.seen.find(result("8.250", "8.250")), std::string::npos);
    const auto counts = log.counts();
    EXPECT_LE(counts.at("read_eagain"), 2);
    EXPECT_LE(counts.at("poll"), 2);
}

TEST(faults_waiting, a_slow_reader_of_a_nonblocking_stdout_costs_no_spinning) {
    log_file log;
    setup how;
    how.nonblocking_stdout = true;
    how.faults = {log.setting()};
    peer p = start_pipes(how);
    type(p, repeat("0:20\n0:00\n", 2000) + "q\n");
    // A reader that takes 4 KiB at a time, with pauses between.
    long reads = 0;
    char buf[4096];
    for (;;) {
        pollfd fd{p.from, POLLIN, 0};
        ASSERT_EQ(::poll(&fd, 1, patience_ms()), 1) << "no output for the patience";
        const ssize_t n = ::read(p.from, buf, sizeof buf);
        if (n <= 0) break;
        p.seen.append(buf, static_cast<std::size_t>(n));
        ++reads;
        ::usleep(2000);
    }
    EXPECT_EQ(finish(p), 0);
    EXPECT_NE(p.seen.find("running total is 666.667\n"), std::string::npos);
    const auto counts = log.counts();
    EXPECT_GT(counts.at("write_eagain"), 0);  // the pipe was full at times
    EXPECT_LE(counts.at("write_eagain"), reads + 10);
    EXPECT_LE(counts.at("poll"), reads + 10);
}

}  // namespace
