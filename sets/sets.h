// The set loop and its arithmetic. Times are kept as whole minutes, so that
// every elapsed time and every running total is exact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

// Runs sets until the user quits or input ends; leaves only by
// console::ended (from Q, end of input or an I/O failure).
void run();

// The whole program on descriptors `in` and `out`: opens the console on
// them, runs the sets, and returns the exit status (0 after Q or the end of
// input, 1 after a failure, which it has told on stderr).
int run_on(int in, int out);

// The ending minus the starting time in minutes, with 12 hours added when
// the ending time is the earlier one (a shift across noon).
std::int64_t elapsed(float hr2, float min2, float hr1, float min1);

// Adds `hrt` to `total`; false, with `total` unchanged, where the sum would
// not fit.
bool add(std::int64_t& total, std::int64_t hrt);

// A fraction of an hour as shown: ".000" to ".983".
constexpr std::size_t fraction_size = sizeof ".000" - 1;

// Room for the longest text that hours() makes: a sign, every digit of the
// most hours, and the fraction.
using hours_text = std::array<char, 1 + std::numeric_limits<std::uint64_t>::digits10 + 1 + fraction_size>;

// `minutes` as hours with three decimals, rounded to nearest ("-0.017"),
// made in `buf`; the text lives as long as `buf`.
std::string_view hours(std::int64_t minutes, hours_text& buf);
