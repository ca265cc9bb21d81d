// Runs two programs in turn, each with a file of its own as standard input
// and /dev/null as standard output, and compares them pair by pair:
//   spawn time RUNS INPUT_A PROGRAM_A INPUT_B PROGRAM_B
//   spawn peak RUNS INPUT_A PROGRAM_A INPUT_B PROGRAM_B
// An INPUT of - leaves this program's own standard input in place. `time`
// prints a line for wall time and one for CPU time (user and system), in
// microseconds; `peak` one for peak resident memory, in KiB:
//   NAME MEDIAN_A P10_A P90_A MEDIAN_B P10_B P90_B RATIO
// RATIO is the median of the pairs' ratios A/B, so that a load that comes
// and goes weighs on both sides of a pair alike.
//
// Peak memory is read from /proc at the program's exit, under ptrace: the
// kernel's own count (wait4's ru_maxrss) takes in the memory of the process
// that started the program, before it became the program.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct sample {
    double wall;  // µs
    double cpu;   // µs
    double rss;   // KiB
};

double now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double us(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

void check_exit(int st, const char* program, const char* input) {
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "spawn: %s <%s did not exit with 0\n", program, input);
        std::exit(1);
    }
}

sample once(const char* program, const char* input) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input[0] != '-' || input[1] != '\0') {
        posix_spawn_file_actions_addopen(&fa, 0, input, O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const double start = now_us();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &fa, nullptr, argv, environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    int st = 0;
    rusage ru{};
    if (wait4(pid, &st, 0, &ru) != pid) {
        std::perror("wait4");
        std::exit(1);
    }
    const double took = now_us() - start;
    posix_spawn_file_actions_destroy(&fa);
    check_exit(st, program, input);
    return {took, us(ru.ru_utime) + us(ru.ru_stime), 0};
}

// VmHWM of process `pid`, in KiB.
double hwm(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) break;
    }
    std::fclose(f);
    if (kib < 0) {
        std::fprintf(stderr, "spawn: no VmHWM in %s\n", path.c_str());
        std::exit(1);
    }
    return kib;
}

sample traced(const char* program, const char* input) {
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        if (input[0] != '-' || input[1] != '\0') {
            const int fd = open(input, O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
            close(fd);
        }
        const int out = open("/dev/null", O_WRONLY);
        if (out < 0 || dup2(out, 1) < 0) _exit(126);
        close(out);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {const_cast<char*>(program), nullptr};
        execv(program, argv);
        _exit(127);
    }
    double kib = -1;
    int st = 0;
    // The first stop is the exec's; then each signal is handed on, until
    // the stop at the exit, where the program's memory is still there.
    for (;;) {
        if (waitpid(pid, &st, 0) != pid) {
            std::perror("waitpid");
            std::exit(1);
        }
        if (!WIFSTOPPED(st)) break;
        int sig = WSTOPSIG(st);
        if (sig == SIGTRAP && (st >> 16) == PTRACE_EVENT_EXIT) {
            kib = hwm(pid);
            sig = 0;
        } else if (sig == SIGTRAP && kib < 0) {
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
            sig = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, sig);
    }
    check_exit(st, program, input);
    if (kib < 0) {
        std::fprintf(stderr, "spawn: %s ended unseen\n", program);
        std::exit(1);
    }
    return {0, 0, kib};
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void report(const char* name, const std::vector<sample>& a, const std::vector<sample>& b,
            double sample::*field) {
    std::vector<double> va;
    std::vector<double> vb;
    std::vector<double> ratio;
    for (std::size_t i = 0; i < a.size(); ++i) {
        va.push_back(a[i].*field);
        vb.push_back(b[i].*field);
        // A program too quick for the clock's tick counts as one tick.
        ratio.push_back(std::max(a[i].*field, 1.0) / std::max(b[i].*field, 1.0));
    }
    std::printf("%s %.1f %.1f %.1f %.1f %.1f %.1f %.3f\n", name, at(va, 0.5), at(va, 0.1),
                at(va, 0.9), at(vb, 0.5), at(vb, 0.1), at(vb, 0.9), at(ratio, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != 7 || (mode != "time" && mode != "peak")) {
        std::fprintf(stderr, "usage: spawn time|peak RUNS INPUT_A PROGRAM_A INPUT_B PROGRAM_B\n");
        return 2;
    }
    ++argv;  // the rest as if there were no mode
    const bool peak = mode == "peak";
    const auto run = peak ? traced : once;
    const int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "spawn: RUNS must be at least 1\n");
        return 2;
    }
    std::vector<sample> a;
    std::vector<sample> b;
    // A few pairs first to warm the caches, unless the input is a stream
    // that can be read only once.
    const int warm = runs > 1 ? std::min(20, (runs + 9) / 10) : 0;
    for (int i = 0; i < warm; ++i) run(argv[3], argv[2]), run(argv[5], argv[4]);
    for (int i = 0; i < runs; ++i) {
        a.push_back(run(argv[3], argv[2]));
        b.push_back(run(argv[5], argv[4]));
    }
    if (peak) {
        report("rss", a, b, &sample::rss);
    } else {
        report("wall", a, b, &sample::wall);
        report("cpu", a, b, &sample::cpu);
    }
}
