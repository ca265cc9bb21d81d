// Any bytes as standard input to the whole program: it must end, by Q or the
// end of input, without a fault, and show exactly what a second, plain
// reading of the same dialogue says it should.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "sets/sets.h"
#include "transcript.h"

namespace {

int in_fd = -1;
int out_fd = -1;

// Lines as a reader of text sees them: split at line feeds, carriage returns
// dropped; what follows the last line feed is a line if anything is left.
std::vector<std::string> lines_of(std::string_view in) {
    std::vector<std::string> lines;
    std::string cur;
    for (const char c : in) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool is_time(const std::string& s) {
    for (const char c : s) {
        if (!(c >= '0' && c <= '9') && c != ':' && c != ';') return false;
    }
    return true;
}

// An accepted entry in minutes: the digits before the first separator are
// hours, all later digits are minutes.
std::int64_t minutes_of(const std::string& s) {
    std::int64_t hrs = 0;
    std::int64_t min = 0;
    bool past = false;
    for (const char c : s) {
        if (c == ':' || c == ';') {
            past = true;
        } else if (past) {
            min = min * 10 + (c - '0');
        } else {
            hrs = hrs * 10 + (c - '0');
        }
    }
    return hrs * 60 + min;
}

std::string shown(std::int64_t minutes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(minutes) / 60.0);
    return buf;
}

// Everything the program should write after its banner.
std::string dialogue(std::string_view in) {
    const std::vector<std::string> lines = lines_of(in);
    std::size_t next = 0;
    std::string out;
    std::int64_t total = 0;
    for (int set = 1;; ++set) {
        out += header(set);
        std::int64_t at[2] = {0, 0};  // ending, starting
        for (const int i : {0, 1}) {
            const std::string position = i == 0 ? "ending" : "starting";
            for (;;) {
                out += prompt(position);
                if (next == lines.size()) return out;
                const std::string& l = lines[next++];
                const char first = l.empty() ? '\0' : l[0];
                const bool clear = first == 'c' || first == 'C';
                if (clear) {
                    total = 0;
                    set = 1;
                    out += cleared;
                }
                if (first == 'q' || first == 'Q') return out;
                if (l.size() > 6) out += too_long;
                if (l.size() <= 6 && is_time(l)) {
                    at[i] = minutes_of(l);
                    break;
                }
                if (!clear) out += format_error(position);
            }
        }
        std::int64_t hrt = at[0] - at[1];
        if (hrt < 0) hrt += 720;  // twelve hours, for a shift across noon
        total += hrt;
        out += result(shown(hrt), shown(total));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    in_fd = ::memfd_create("in", 0);
    out_fd = ::memfd_create("out", 0);
    return in_fd < 0 || out_fd < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(in_fd, 0) != 0 || ::ftruncate(out_fd, 0) != 0) std::abort();
    if (::pwrite(in_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    ::lseek(in_fd, 0, SEEK_SET);
    ::lseek(out_fd, 0, SEEK_SET);

    if (run_on(in_fd, out_fd) != 0) std::abort();

    const off_t len = ::lseek(out_fd, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(len), '\0');
    if (::pread(out_fd, out.data(), out.size(), 0) != len) std::abort();
    if (out.compare(0, banner.size(), banner) != 0) std::abort();
    if (out.compare(banner.size(), std::string::npos, dialogue({reinterpret_cast<const char*>(data), size})) != 0) {
        std::abort();
    }
    return 0;
}
