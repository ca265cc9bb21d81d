// For any bytes: check() stays inside the entry, and every entry it accepts
// converts to whole, non-negative values that a second reading agrees with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>

#include "console/console.h"
#include "entry/entry.h"

namespace {

// A reading independent of convert(): split at the first separator, then
// take the digits on each side as numbers.
void second_reading(std::string_view text, double& hrs, double& min) {
    const std::size_t cut = text.find_first_of(":;");
    hrs = 0;
    min = 0;
    for (const char c : text.substr(0, cut)) hrs = hrs * 10 + (c - '0');
    if (cut == std::string_view::npos) return;
    for (const char c : text.substr(cut + 1)) {
        if (c != ':' && c != ';') min = min * 10 + (c - '0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The length message is not what this target looks at.
    console::open(::open("/dev/null", O_RDONLY), ::open("/dev/null", O_WRONLY));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (check(text) != 1) return 0;
    if (size > 6) std::abort();
    float hrs = -1;
    float min = -1;
    convert(text, hrs, min);
    double want_hrs = 0;
    double want_min = 0;
    second_reading(text, want_hrs, want_min);
    if (hrs < 0 || min < 0 || hrs != static_cast<float>(static_cast<std::int64_t>(hrs)) ||
        min != static_cast<float>(static_cast<std::int64_t>(min)) ||
        static_cast<double>(hrs) != want_hrs || static_cast<double>(min) != want_min) {
        std::abort();
    }
    return 0;
}
