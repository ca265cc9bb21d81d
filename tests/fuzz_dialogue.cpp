// Any bytes as standard input to the whole program: it must end, by Q or
// the end of input, without a fault, and show nothing but its own texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "console/console.h"
#include "sets/sets.h"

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
    constexpr std::string_view banner_start = "Elapsed time calculator, version ";
    if (!take(s, banner_start)) return false;
    s.remove_prefix(std::min(s.find("\n\n"), s.size()));
    if (!take(s, "\n\n")) return false;
    while (!s.empty()) {
        if (take(s, "\nSet ")) {
            if (!take_count(s)) return false;
        } else if (take(s, "Set 1\n")) {  // after C
        } else if (take(s, "\nEnter ")) {
            if (!take(s, "ending") && !take(s, "starting")) return false;
            if (!take(s, " time in form of HH:MM or 'C' to clear the running total\n"
                         "or 'Q' to quit the program.\n")) {
                return false;
            }
        } else if (take(s, "\nFormat error for ")) {
            if (!take(s, "ending") && !take(s, "starting")) return false;
            if (!take(s, " time, please reenter.")) return false;
        } else if (take(s, "\nElapsed time is : ")) {
            if (!take_hours(s) || !take(s, ", running total is ") || !take_hours(s)) return false;
            if (!take(s, "\n\n=========================================================\n")) {
                return false;
            }
        } else if (!take(s, "Format entry error in strlen(), please reenter.\n")) {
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
