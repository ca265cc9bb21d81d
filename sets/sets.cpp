#include "sets/sets.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "console/console.h"
#include "entry/entry.h"

namespace {

// The release date comes with the version, never from the build time, so
// that builds are reproducible.
constexpr std::string_view banner =
    "Elapsed time calculator, version " ELAPSED_VERSION ", " ELAPSED_DATE "\n\n";

std::int64_t whole(float hrs, float min) {
    // Entries are whole numbers below one million, exact in a float.
    return static_cast<std::int64_t>(hrs) * 60 + static_cast<std::int64_t>(min);
}

}  // namespace

std::int64_t elapsed(float hr2, float min2, float hr1, float min1) {
    if (whole(hr2, min2) < whole(hr1, min1)) hr2 += 12.0F;
    return whole(hr2, min2) - whole(hr1, min1);
}

bool add(std::int64_t& total, std::int64_t hrt) {
    using lim = std::numeric_limits<std::int64_t>;
    if (hrt > 0 ? total > lim::max() - hrt : total < lim::min() - hrt) return false;
    total += hrt;
    return true;
}

namespace {

// ".000" to ".983": each minute of an hour in thousandths, rounded to
// nearest. m/60 in thousandths is 50m/3, never a tie, and 59 minutes give
// .983, so rounding never carries into the hours.
constexpr auto fractions = [] {
    std::array<std::array<char, fraction_size>, 60> table{};
    for (unsigned m = 0; m < 60; ++m) {
        const unsigned f = (m * 50 + 1) / 3;
        table[m] = {'.', static_cast<char>('0' + f / 100), static_cast<char>('0' + f / 10 % 10),
                    static_cast<char>('0' + f % 10)};
    }
    return table;
}();

}  // namespace

std::string_view hours(std::int64_t minutes, hours_text& buf) {
    char* p = buf.data();
    char* const end = p + buf.size();
    // Unsigned, so that the most negative total has a magnitude too.
    auto size = static_cast<std::uint64_t>(minutes);
    if (minutes < 0) {
        size = 0 - size;
        *p++ = '-';
    }
    p = std::to_chars(p, end - fraction_size, size / 60).ptr;
    const auto& fraction = fractions[static_cast<std::size_t>(size % 60)];
    std::memcpy(p, fraction.data(), fraction.size());
    return {buf.data(), static_cast<std::size_t>(p + fraction.size() - buf.data())};
}

void run() {
    std::int64_t total = 0;  // minutes
    console::clear();
    std::int64_t set = 0;
    console::write(banner);

    const std::string_view end = "ending";
    const std::string_view start = "starting";
    buffer buf2;
    buffer buf1;
    std::string_view time2;
    std::string_view time1;
    float hr2 = 0;
    float min2 = 0;
    float hr1 = 0;
    float min1 = 0;

    for (;;) {
        ++set;
        console::write("\nSet ");
        console::number(set);
        input(buf2, time2, end, total, set);
        input(buf1, time1, start, total, set);
        convert(time2, hr2, min2);
        convert(time1, hr1, min1);
        const std::int64_t hrt = elapsed(hr2, min2, hr1, min1);  // minutes
        if (!add(total, hrt)) console::fail("running total out of range");
        hours_text shown;
        console::write("\nElapsed time is : ");
        console::write(hours(hrt, shown));
        console::write(", running total is ");
        console::write(hours(total, shown));
        console::write("\n\n=========================================================\n");
    }
}

int run_on(int in, int out) {
    console::open(in, out);
    try {
        run();
    } catch (const console::ended& e) {
        return e.status;
    }
    return 0;  // run() ends only by console::ended
}
