// The time text rules and the arithmetic of a set, case by case.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>
#include <unistd.h>

#include "console/console.h"
#include "entry/entry.h"
#include "sets/sets.h"
#include "transcript.h"

namespace {

// A line break as a file gets it.
#ifdef _WIN32
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

// The value check() must return is `accepted`. The hours and minutes are compared only where it is
// 1, so the zeros in the refused rows are never looked at.
struct entry {
    const char* name;
    // A std::string and not a char pointer, because the nul_byte case has to carry a zero byte
    // inside its five characters.
    std::string text;
    int accepted;
    float hrs;
    float min;
};

std::ostream& operator<<(std::ostream& os, const entry& e) { return os << e.name; }

class entries : public testing::TestWithParam<entry> {};

// check() prints only for an entry over `longest` characters; convert()
// reads what check() lets through.
TEST_P(entries, check_and_convert) {
    const auto& e = GetParam();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // The console writes straight to the descriptor under `out`, so its queue must be flushed
    // before the rewind: the read back starts at the file's beginning and sees only what has
    // reached the file.
    console::open(STDIN_FILENO, fileno(out));
    EXPECT_EQ(check(e.text), e.accepted);
    console::flush();
    std::rewind(out);
    char shown[128] = {};
    const std::size_t n = std::fread(shown, 1, sizeof shown - 1, out);
    std::fclose(out);
    // The final line feed of `too_long` is swapped for `line_end`, as the file holds CR LF on
    // Windows. An entry refused for a character alone must print nothing.
    EXPECT_EQ(std::string(shown, n),
              e.text.size() > longest ? too_long.substr(0, too_long.size() - 1) + line_end : "") << e.text;
    if (e.accepted == 1) {
        // No case expects -1, so a value that convert() failed to set would show. Exact comparison
        // of floats holds here because whole numbers as small as 999999 are stored exactly.
        float hrs = -1;
        float min = -1;
        EXPECT_EQ(convert(e.text, hrs, min), 0);
        EXPECT_EQ(hrs, e.hrs);
        EXPECT_EQ(min, e.min);
    }
}

// The first ':' or ';' ends the hours; later ones are dropped and their digits run together, so
// "1:2:3" is 1 and 23, and "1;2:34" is 1 and 234. In ASCII the digits, ':' and ';' are one
// unbroken range: '/' and '<' are its neighbours on either side, and 0xb9 is '9' with the top bit
// set.
INSTANTIATE_TEST_SUITE_P(
    rules, entries,
    testing::Values(entry{"colon", "12:30", 1, 12, 30},
                    entry{"semicolon", "12;30", 1, 12, 30},
                    entry{"hours_only", "930", 1, 930, 0},
                    entry{"leading_zero", "093", 1, 93, 0},
                    entry{"minutes_only", ":45", 1, 0, 45},
                    entry{"hours_and_colon", "7:", 1, 7, 0},
                    entry{"zero_padded", "09:05", 1, 9, 5},
                    entry{"empty", "", 1, 0, 0},
                    entry{"later_separators_skipped", "1:2:3", 1, 1, 23},
                    entry{"separators_only", "::", 1, 0, 0},
                    entry{"minutes_past_the_hour", "12:75", 1, 12, 75},
                    entry{"past_a_day", "25:00", 1, 25, 0},
                    entry{"three_digit_hours", "123:45", 1, 123, 45},
                    entry{"six_digits", "999999", 1, 999999, 0},
                    entry{"five_digit_minutes", ":99999", 1, 0, 99999},
                    entry{"semicolon_then_colon", "1;2:34", 1, 1, 234},
                    entry{"seven_characters", "123:456", 0, 0, 0},
                    entry{"eight_characters", "12345678", 0, 0, 0},
                    entry{"leading_space", " 9:30", 0, 0, 0},
                    entry{"trailing_space", "9:30 ", 0, 0, 0},
                    entry{"dot", "9.30", 0, 0, 0},
                    entry{"minus", "-1:00", 0, 0, 0},
                    entry{"nul_byte", std::string("1\0:00", 5), 0, 0, 0},
                    entry{"delete", "\x7f", 0, 0, 0},
                    entry{"high_byte", "\xb9:00", 0, 0, 0},
                    entry{"slash", "/", 0, 0, 0},
                    entry{"less_than", "<", 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(hours, rounds_to_the_nearest_thousandth) {
    // The two limits leave remainders of 7 and 8 minutes, hence .117 and .133. They have more
    // digits than a double can hold, and the lowest has no positive counterpart in 64 bits.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.000"},          {1, "0.017"},      {2, "0.033"},
        {20, "0.333"},         {40, "0.667"},     {59, "0.983"},
        {60, "1.000"},         {-1, "-0.017"},    {-59, "-0.983"},
        {495, "8.250"},        {5899941, "98332.350"},
        {std::numeric_limits<std::int64_t>::max(), "153722867280912930.117"},
        {std::numeric_limits<std::int64_t>::min(), "-153722867280912930.133"},
    };
    for (const auto& [minutes, text] : cases) {
        hours_text buf;
        EXPECT_EQ(hours(minutes, buf), text) << minutes;
    }
}

TEST(elapsed, adds_twelve_hours_only_when_the_end_is_earlier) {
    // The end comes first, then the start: 17:30 less 9:15 is 495 minutes. 1:30 less 9:00 is -450,
    // and 720 more makes 270. The 720 is added once only, so 0:00 less 20:00 stays at -480.
    EXPECT_EQ(elapsed(17, 30, 9, 15), 495);
    EXPECT_EQ(elapsed(1, 30, 9, 0), 270);
    EXPECT_EQ(elapsed(12, 15, 12, 45), 690);
    EXPECT_EQ(elapsed(9, 0, 9, 0), 0);
    EXPECT_EQ(elapsed(0, 0, 20, 0), -480);
    // Whole minutes decide which is earlier, not the hours: 61 is past 60, so nothing is added
    // although hour 0 is before hour 1.
    EXPECT_EQ(elapsed(0, 61, 1, 0), 1);  // minutes are not bound to the clock
}

TEST(add, refuses_a_total_that_would_not_fit) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
    // The sum may land exactly on the limit; one step further is refused, and the total must then
    // be left as it was.
    std::int64_t total = top - 5;
    EXPECT_TRUE(add(total, 5));
    EXPECT_EQ(total, top);
    EXPECT_FALSE(add(total, 1));
    EXPECT_EQ(total, top);
    total = bottom + 5;
    EXPECT_TRUE(add(total, -5));
    EXPECT_FALSE(add(total, -1));
    EXPECT_EQ(total, bottom);
    // Operands of opposite sign always fit, even at both extremes: the lowest plus the highest is
    // -1.
    EXPECT_TRUE(add(total, top));
    EXPECT_EQ(total, -1);
}

// A text larger than the output queue goes out whole and in order, after
// what was queued before it.
TEST(console, writes_a_text_larger_than_its_queue) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    console::open(STDIN_FILENO, fileno(out));
    std::string big(200000, 'x');
    // A marker every 997 bytes, its letter moving on by 9 places each time (a, j, s, ...), makes a
    // lost, repeated or swapped stretch visible among the x's.
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    console::write("before ");
    console::write(big);
    console::write(" after");
    console::flush();
    std::rewind(out);
    // Room beyond the expected length lets surplus output be read too, and so fail the comparison.
    std::string shown(big.size() + 100, '\0');
    shown.resize(std::fread(shown.data(), 1, shown.size(), out));
    std::fclose(out);
    EXPECT_EQ(shown, "before " + big + " after");
}

// Numbers of every width, queued across the end of the queue, as
// std::to_string writes them.
TEST(console, writes_numbers_of_every_width_across_its_queue) {
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::int64_t{UINT32_MAX}, std::int64_t{UINT32_MAX} + 1};
    // Stopping at a tenth of the maximum keeps 10 * ten from overflowing. The last turn has ten at
    // 10^17 and reaches 18 digits; the 19-digit numbers are the two limits listed above.
    for (std::int64_t ten = 1; ten <= std::numeric_limits<std::int64_t>::max() / 10; ten *= 10) {
        for (const std::int64_t v : {ten - 1, ten, 10 * ten - 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    console::open(STDIN_FILENO, fileno(out));
    // Short of the queue's end by less than the longest number.
    const std::string filler(console::block - 9, '.');
    // With 9 bytes left, the first value, 0, and its space take 2, and the 20 characters of the
    // lowest number then straddle the end.
    console::write(filler);
    std::string want = filler;
    for (const std::int64_t v : values) {
        console::number(v);
        console::write(" ");
        want += std::to_string(v) + " ";
    }
    console::flush();
    std::rewind(out);
    std::string shown(want.size() + 100, '\0');
    shown.resize(std::fread(shown.data(), 1, shown.size(), out));
    std::fclose(out);
    EXPECT_EQ(shown, want);
}

}  // namespace
