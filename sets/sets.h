// The set loop and its arithmetic. Times are kept as whole minutes, so that
// every elapsed time and every running total is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The longest text that hours() makes: a sign, 18 digits and 4 decimals.
constexpr std::size_t hours_size = 24;

// Writes `minutes` as hours with three decimals, rounded to nearest
// ("-0.017"), at `out`, which has room for hours_size bytes; returns the
// end of the text.
char* hours(std::int64_t minutes, char* out);

// The same as a string.
std::string hours(std::int64_t minutes);
