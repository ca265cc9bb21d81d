// Any bytes as standard input to the whole program: it must end, by Q or
// the end of input, without a fault, and show nothing but its own texts.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "console/console.h"
#include "sets/sets.h"
#include "transcript.h"

namespace {

int in_fd = -1;
int out_fd = -1;

bool take(std::string_view& s, std::string_view text) {
    if (s.substr(0, text.size()) != text) return false;
    s.remove_prefix(text.size());
    return true;
}

bool take_digits(std::string_view& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    s.remove_prefix(n);
    return n > 0;
}

// A set number: positive, no leading zero.
bool take_count(std::string_view& s) { return !s.empty() && s[0] != '0' && take_digits(s); }

// Hours with three decimals, perhaps negative.
bool take_hours(std::string_view& s) {
    take(s, "-");
    if (!take_digits(s) || !take(s, ".")) return false;
    const std::size_t before = s.size();
    return take_digits(s) && before - s.size() == 3;
}

bool own_texts_only(std::string_view s) {
    static const std::string fixed[] = {prompt("ending"),       prompt("starting"),
                                        format_error("ending"), format_error("starting"),
                                        too_long,               cleared};
    static const std::string set = header(1).substr(0, header(1).size() - 1);
    // The result line cut where its two numbers go.
    static const std::string line = result("#", "#");
    static const std::size_t first = line.find('#');
    static const std::size_t second = line.find('#', first + 1);
    static const std::string before = line.substr(0, first);
    static const std::string between = line.substr(first + 1, second - first - 1);
    static const std::string after = line.substr(second + 1);

    if (!take(s, "Elapsed time calculator, version ")) return false;
    s.remove_prefix(std::min(s.find("\n\n"), s.size()));
    if (!take(s, "\n\n")) return false;
    while (!s.empty()) {
        if (std::any_of(std::begin(fixed), std::end(fixed),
                        [&](const std::string& text) { return take(s, text); })) {
            continue;
        }
        if (take(s, set)) {
            if (!take_count(s)) return false;
        } else if (take(s, before)) {
            if (!take_hours(s) || !take(s, between) || !take_hours(s) || !take(s, after)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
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

    console::open(in_fd, out_fd);
    int status = -1;
    try {
        run();
    } catch (const console::ended& e) {
        status = e.status;
    }
    if (status != 0) std::abort();

    const off_t len = ::lseek(out_fd, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(len), '\0');
    if (::pread(out_fd, out.data(), out.size(), 0) != len) std::abort();
    if (!own_texts_only(out)) std::abort();
    return 0;
}
