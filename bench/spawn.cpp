// Times whole processes from spawn to reaping: two programs in turn, each
// with a file as standard input and /dev/null as standard output.
//   spawn RUNS INPUT PROGRAM_A PROGRAM_B
// Prints the median and the 10th and 90th percentiles of each, in
// microseconds, and the ratio of the medians A/B.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double now_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double once(const char* program, const char* input) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const double start = now_us();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &fa, nullptr, argv, environ) != 0) {
        std::perror(program);
        std::exit(1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    const double took = now_us() - start;
    posix_spawn_file_actions_destroy(&fa);
    return took;
}

double at(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: spawn RUNS INPUT PROGRAM_A PROGRAM_B\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 20; ++i) once(argv[3], argv[2]), once(argv[4], argv[2]);  // warm-up
    for (int i = 0; i < runs; ++i) {
        a.push_back(once(argv[3], argv[2]));
        b.push_back(once(argv[4], argv[2]));
    }
    const double ma = at(a, 0.5);
    const double mb = at(b, 0.5);
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.3f\n", ma, at(a, 0.1), at(a, 0.9), mb, at(b, 0.1),
                at(b, 0.9), ma / mb);
}
