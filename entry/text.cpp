#include <algorithm>
#include <cstdint>

#include "console/console.h"
#include "entry/entry.h"

namespace {

bool separator(char c) { return c == ':' || c == ';'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int check(std::string_view time) {
    if (time.size() > longest) {
        console::write("Format entry error in strlen(), please reenter.\n");
        return 0;
    }
    const bool allowed = std::all_of(time.begin(), time.end(),
                                     [](char c) { return digit(c) || separator(c); });
    return allowed ? 1 : 0;
}

int convert(std::string_view time, float& hrs, float& min) {
    // Summed as whole numbers: an accepted entry's values are below one
    // million, where a float is exact, so each step is as a float's would be.
    std::uint32_t h = 0;
    std::uint32_t m = 0;
    int flag = 0;  // 1 from the first separator on
    const char* p = time.data();
    const char* const end = p + time.size();
    for (; p < end && flag == 0; ++p) {
        if (separator(*p)) {
            flag = 1;
        } else {
            h = h * 10 + static_cast<std::uint32_t>(*p - '0');
        }
    }
    for (; p < end; ++p) {
        if (!separator(*p)) m = m * 10 + static_cast<std::uint32_t>(*p - '0');
    }
    hrs = static_cast<float>(h);
    min = static_cast<float>(m);
    return 0;
}
