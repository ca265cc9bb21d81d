// The set loop and its arithmetic. Times are kept as whole minutes, so that
// every elapsed time and every running total is exact.
#pragma once

#include <cstdint>
#include <string>

// Runs sets until the user quits or input ends; leaves only by
// console::ended (from Q, end of input or an I/O failure).
void run();

// The ending minus the starting time in minutes, with 12 hours added when
// the ending time is the earlier one (a shift across noon).
std::int64_t elapsed(float hr2, float min2, float hr1, float min1);

// Adds `hrt` to `total`; false, with `total` unchanged, where the sum would
// not fit.
bool add(std::int64_t& total, std::int64_t hrt);

// `minutes` as hours with three decimals, rounded to nearest ("-0.017").
std::string hours(std::int64_t minutes);
