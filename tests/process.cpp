#include "process.h"

#include "launch.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void die(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A hung program fails its test, and says so, instead of holding up the
// suite or failing it on some later side effect.
[[noreturn]] void timed_out(const char* waiting_for) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr
                           ? std::string(test->test_suite_name()) + "." + test->name()
                           : std::string("a session");
    throw std::runtime_error(name + " timed out: " + waiting_for + " for " +
                             std::to_string(patience_ms() / 1000) + " s");
}

// ELAPSED_EMULATOR names the emulator of another build's program, one made
// for another processor and run by this driver (qemu-user, which finds that
// processor's libraries through QEMU_LD_PREFIX).
const char* other_emulator() {
    const char* e = std::getenv("ELAPSED_EMULATOR");
    return e != nullptr && *e != '\0' ? e : nullptr;
}

// In the child: applies `how` and starts the program.
[[noreturn]] void exec_program(const setup& how) {
    for (const auto& e : how.env) {
        const auto eq = e.find('=');
        if (eq == std::string::npos) {
            ::unsetenv(e.c_str());
        } else {
            ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
    }
    // Whatever the caller preloads (faketime, say) may open a file in the
    // program and so take a descriptor that a test has closed: nothing is
    // preloaded but the fault shim.
    ::unsetenv("LD_PRELOAD");
    if (!how.faults.empty()) {
        for (const auto& f : how.faults) {
            const auto eq = f.find('=');
            ::setenv(f.substr(0, eq).c_str(), f.c_str() + eq + 1, 1);
        }
        // LD_PRELOAD splits at spaces, so the shim is named alone and found
        // through the library path, which does not. Under qemu it goes into
        // the emulated program, not into qemu.
        // ELAPSED_FAULTS names the shim built beside another build's program.
        std::string dir = faults_dir;
        std::string name = faults_name;
        const char* other = std::getenv("ELAPSED_FAULTS");
        if (other != nullptr && std::strchr(other, '/') != nullptr) {
            const std::string shim = other;
            dir = shim.substr(0, shim.rfind('/'));
            name = shim.substr(shim.rfind('/') + 1);
        }
        if (other_emulator() != nullptr) {
            ::setenv("QEMU_SET_ENV", ("LD_PRELOAD=" + name + ",LD_LIBRARY_PATH=" + dir).c_str(), 1);
        } else {
            ::setenv("LD_PRELOAD", name.c_str(), 1);
            ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
        }
    }
    if (how.stdin_path != nullptr) {
        const int fd = ::open(how.stdin_path, O_RDONLY);
        if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(126);
    }
    if (how.stdin_fd >= 0 && ::dup2(how.stdin_fd, 0) < 0) ::_exit(126);
    if (how.raw_terminal) {
        termios t{};
        if (::tcgetattr(0, &t) < 0) ::_exit(126);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(0, TCSANOW, &t) < 0) ::_exit(126);
    }
    if (how.stdout_path != nullptr) {
        const int fd = ::open(how.stdout_path, O_WRONLY);
        if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
    }
    if (how.stdout_fd >= 0 && ::dup2(how.stdout_fd, 1) < 0) ::_exit(126);
    if (how.close_stdout) ::close(1);
    // ELAPSED_LAUNCH names one program to put in front of ours, such as a
    // checker or wine; a cross-built program runs under its emulator. Each
    // is taken word for word, so that paths may hold spaces.
    std::vector<std::string> words;
    const char* launch = std::getenv("ELAPSED_LAUNCH");
    if (launch != nullptr && *launch != '\0') words.emplace_back(launch);
    if (other_emulator() != nullptr) words.emplace_back(other_emulator());
    // ELAPSED_PROGRAM names another build of the program, such as a Windows one.
    const char* program = std::getenv("ELAPSED_PROGRAM");
    words.emplace_back(program != nullptr ? program : program_path);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// The last session that has ended, kept until a failure of the test that
// ran it is reported: how the program ended, what it said on standard error
// and the end of what it showed say why a session failed, where the test's
// own message says only that it did.
struct ended_session {
    bool fresh = false;  // not yet told
    std::string how;
    int status = 0;  // its exit status; -1 where it did not exit of itself
    bool err_caught = false;  // false: its stderr was the test's own
    std::string err;
    std::string out;
};
ended_session last;

std::string how_ended(int st) {
    if (WIFEXITED(st)) return "exited with status " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) {
        return "was killed by signal " + std::to_string(WTERMSIG(st)) + " (" + ::strsignal(WTERMSIG(st)) + ")";
    }
    return "ended with wait status " + std::to_string(st);
}

int exit_status(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : -1; }

void record(std::string how, int status, const std::string* err, const std::string& out) {
    last = {true, std::move(how), status, err != nullptr, err != nullptr ? *err : std::string(), out};
}

// Bytes as a reader can see them: line feeds kept, other control bytes and
// bytes past ASCII escaped.
std::string visible(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' || (u >= 0x20 && u < 0x7f && c != '\\')) {
            text.push_back(c);
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            static const char hex[] = "0123456789abcdef";
            text += "\\x";
            text.push_back(hex[u >> 4]);
            text.push_back(hex[u & 15]);
        }
    }
    return text;
}

void tell(const ended_session& s) {
    constexpr std::size_t tail = 600;
    std::string said = "The session's program " + s.how + ".\n";
    if (s.err_caught) {
        said += s.err.empty() ? "Its standard error was empty.\n"
                              : "Its standard error (" + std::to_string(s.err.size()) + " bytes):\n" +
                                    visible(s.err) + "\n";
        // The program tells every failure that it ends with: one without
        // its message was another's, such as wine's loader.
        if (s.status > 0 && s.err.find("elapsed: ") == std::string::npos) {
            const char* launch = std::getenv("ELAPSED_LAUNCH");
            said += "That is no failure of elapsed's own, which it would have told";
            if (launch != nullptr && *launch != '\0') {
                said += std::string(": its launcher, ") + launch + ", ended it";
            } else if (other_emulator() != nullptr) {
                said += std::string(": its emulator, ") + other_emulator() + ", ended it";
            }
            said += ".\n";
        }
    }
    if (s.out.empty()) {
        said += "It showed nothing.\n";
    } else if (s.out.size() <= tail) {
        said += "All it showed (" + std::to_string(s.out.size()) + " bytes):\n" + visible(s.out) + "\n";
    } else {
        said += "The last " + std::to_string(tail) + " of the " + std::to_string(s.out.size()) +
                " bytes it showed:\n" + visible(std::string_view(s.out).substr(s.out.size() - tail)) + "\n";
    }
    std::fputs(said.c_str(), stdout);
    std::fflush(stdout);
}

// Tells the last session at the first failure after it.
class session_teller : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { last = {}; }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || !last.fresh) return;
        last.fresh = false;
        tell(last);
    }
};

[[maybe_unused]] const bool teller_added = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new session_teller);  // gtest owns it
    return true;
}();

int status_of(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

// The wait status of `pid`, once it has ended.
int reap(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) die("waitpid");
    }
    return st;
}

bool read_some(int fd, std::string& into) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;  // end, or EIO from a terminal whose program has gone
    }
}

}  // namespace

int patience_ms() {
    static const int ms = [] {
        const char* set = std::getenv("ELAPSED_PATIENCE");
        const int s = set != nullptr ? std::atoi(set) : 0;
        if (s > 0) return 1000 * s;
        const bool launched = std::getenv("ELAPSED_LAUNCH") != nullptr || other_emulator() != nullptr;
        return 1000 * (launched ? patience_launched_s : patience_s);
    }();
    return ms;
}

bool shim_works() {
    // Neither a Windows program nor a static one loads a preload.
    return !windows_program() && !(program_static && std::getenv("ELAPSED_PROGRAM") == nullptr);
}

bool windows_program() {
    const char* program = std::getenv("ELAPSED_PROGRAM");
    const std::string_view p = program != nullptr ? program : "";
    return p.size() > 4 && p.substr(p.size() - 4) == ".exe";
}

std::string lines(const std::string& raw) {
    if (!windows_program()) return raw;
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            ADD_FAILURE() << "a line feed without its carriage return, at byte " << i;
        }
        text.push_back(raw[i]);
    }
    return text;
}

outcome run(std::string_view input, const setup& how) {
    ::signal(SIGPIPE, SIG_IGN);  // a program that quits early must not kill us
    int in[2];
    int out[2];
    int err[2];
    if (::pipe(in) < 0 || ::pipe(out) < 0 || ::pipe(err) < 0) die("pipe");
    std::size_t filler = 0;  // bytes put into stderr before the start, not the program's
    if (how.full_stderr) {
        if (::fcntl(err[1], F_SETFL, O_NONBLOCK) < 0) die("fcntl");
        const std::string block(4096, '.');
        for (ssize_t n; (n = ::write(err[1], block.data(), block.size())) > 0;) {
            filler += static_cast<std::size_t>(n);
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        exec_program(how);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // Leave the program time to meet the full stderr before draining it.
    if (how.full_stderr) ::usleep(300 * 1000);
    outcome res{};
    std::size_t sent = 0;
    int to = in[1];
    if (input.empty()) {
        ::close(to);
        to = -1;
    }
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                         {err_open ? err[0] : -1, POLLIN, 0},
                         {to, POLLOUT, 0}};
        const int r = ::poll(fds, 3, patience_ms());
        if (r == 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
            record("was still running, and was killed by the driver", -1, &res.err, res.out);
            timed_out("the program gave no output and took no input");
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            die("poll");
        }
        if (fds[0].revents != 0) out_open = read_some(out[0], res.out);
        if (fds[1].revents != 0) err_open = read_some(err[0], res.err);
        if (to >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(to, input.data() + sent, input.size() - sent);
            if (n > 0) sent += static_cast<std::size_t>(n);
            if (n < 0 || sent == input.size()) {
                ::close(to);
                to = -1;
            }
        }
    }
    if (to >= 0) ::close(to);
    ::close(out[0]);
    ::close(err[0]);
    const int st = reap(pid);
    res.status = status_of(st);
    res.err.erase(0, filler);
    record(how_ended(st), exit_status(st), &res.err, res.out);
    res.out = lines(res.out);
    res.err = lines(res.err);
    return res;
}

peer::peer(peer&& other) noexcept
    : pid(other.pid), to(other.to), from(other.from), seen(std::move(other.seen)), given(other.given),
      keys(std::move(other.keys)) {
    other.pid = other.to = other.from = -1;
}

peer::~peer() {
    if (pid < 0) return;
    // One that has ended already ended on its own: a failed test says how.
    int st = 0;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &st, WNOHANG)) < 0 && errno == EINTR) {
    }
    std::string how = "was still running, and was killed by the driver";
    if (done == pid) {
        how = how_ended(st);
    } else {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    if (to >= 0 && to != from) ::close(to);
    if (from >= 0) ::close(from);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // (during the unwinding of a timeout the failure is yet to be recorded)
    if (std::uncaught_exceptions() > 0 || (test != nullptr && test->result()->Failed())) {
        tell({false, how, done == pid ? exit_status(st) : -1, false, "", seen});
    }
}

peer start_pipes(const setup& how) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (::pipe(in) < 0 || ::pipe(out) < 0) die("pipe");
    if (how.nonblocking_stdin && ::fcntl(in[0], F_SETFL, O_NONBLOCK) < 0) die("fcntl");
    if (how.nonblocking_stdout && ::fcntl(out[1], F_SETFL, O_NONBLOCK) < 0) die("fcntl");
    peer p;
    p.pid = ::fork();
    if (p.pid < 0) die("fork");
    if (p.pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
        exec_program(how);
    }
    ::close(in[0]);
    ::close(out[1]);
    p.to = in[1];
    p.from = out[0];
    return p;
}

peer start_terminal(const setup& how) {
    peer p;
    int master = -1;
    p.pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (p.pid < 0) die("forkpty");
    if (p.pid == 0) exec_program(how);
    p.to = p.from = master;
    return p;
}

namespace {

// The prompts that `shown` holds whole: the last line of each, with its
// line end ("\r\n" on a terminal).
std::size_t prompts(std::string_view shown) {
    std::size_t n = 0;
    for (std::size_t at = shown.find(asks); at != std::string_view::npos; at = shown.find(asks, at + 1)) {
        const std::string_view rest = shown.substr(at + asks.size());
        if (rest.substr(0, 1) == "\n" || rest.substr(0, 2) == "\r\n") ++n;
    }
    return n;
}

}  // namespace

bool await(peer& p, std::string_view text, std::size_t from) {
    for (;;) {
        const std::string shown = lines(p.seen);
        if (shown.size() >= from && shown.find(text, from) != std::string::npos) return true;
        // Each prompt asks for one line, and all the program has to show
        // before it reads ends with the prompt's last line: with more whole
        // prompts than lines typed, it waits for a line, and has shown all.
        // (A terminal's echo of keys typed into a line comes without it.)
        const bool echoing = p.to == p.from && !p.keys.empty();
        if (!echoing && prompts(shown) > p.given) {
            ADD_FAILURE() << "the program asks for a line that was not typed, without having shown:\n"
                          << text << "\nafter byte " << from << " of what it shows:\n"
                          << shown;
            return false;
        }
        pollfd fd{p.from, POLLIN, 0};
        const int r = ::poll(&fd, 1, patience_ms());
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) timed_out("waiting for the program to show a text");
        if (r < 0 || !read_some(p.from, p.seen)) return false;
    }
}

void type(peer& p, std::string_view text) {
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            ++p.given;
            p.keys.clear();
            continue;
        }
        // Ctrl-D hands over the keys before it; with none, it ends the input,
        // which ends the line left, if any.
        if (c == '\x04' && (p.keys.empty() || p.keys.back() == '\x04')) ++p.given;
        p.keys.push_back(c);
    }
    if (::write(p.to, text.data(), text.size()) != static_cast<ssize_t>(text.size())) die("write");
}

int finish(peer& p) {
    if (p.to != p.from) ::close(p.to);
    p.to = p.from;  // closed: the peer must not close it again
    for (;;) {
        pollfd fd{p.from, POLLIN, 0};
        const int r = ::poll(&fd, 1, patience_ms());
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) timed_out("waiting for the program to end");  // the peer kills it
        if (r < 0 || !read_some(p.from, p.seen)) break;
    }
    ::close(p.from);
    const int st = reap(p.pid);
    p.pid = p.to = p.from = -1;
    record(how_ended(st), exit_status(st), nullptr, p.seen);
    return status_of(st);
}

notify_pipe::notify_pipe() {
    if (::pipe(fds) < 0) die("pipe");
}

notify_pipe::~notify_pipe() {
    for (const int fd : fds) {
        if (fd >= 0) ::close(fd);
    }
}

std::string notify_pipe::setting() const {
    return "ELAPSED_FAULT_NOTIFY=" + std::to_string(fds[1]);
}

bool notify_pipe::polled() const {
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    const int r = ::poll(&p, 1, patience_ms());
    if (r == 0) timed_out("waiting for the program to poll");
    return r == 1 && ::read(fds[0], &byte, 1) == 1;
}
