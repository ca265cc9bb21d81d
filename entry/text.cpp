#include <algorithm>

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
    hrs = 0.0F;
    min = 0.0F;
    int flag = 0;
    for (const char c : time) {
        if (separator(c)) flag = 1;
        const auto value = static_cast<float>(c - '0');
        if (flag == 0) {
            hrs = hrs * 10.0F + value;
        } else if (!separator(c)) {
            min = min * 10.0F + value;
        }
    }
    return 0;
}
