// Getting one time from the user, and what a typed time means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most characters that an entry may have.
constexpr std::size_t longest = 6;

// Prompts for the `position` ("ending" or "starting") time and reads lines
// into `time` until one passes check(). C or c as the first character sets
// `total` to 0 and `set` to 1 and clears the screen; Q or q, or the end of
// input, ends the process with status 0. Returns 0, only with an accepted
// entry in `time`. `total` counts minutes.
int input(std::string& time, std::string_view position, std::int64_t& total,
          std::int64_t& set);

// Returns 1 when `time` is at most `longest` characters, each a digit, ':' or ';'
// (so the empty entry passes), else 0. Only for an entry over `longest`
// characters does it print a message itself.
int check(std::string_view time);

// Reads an entry that check() accepted: the digits before the first ':' or
// ';' make `hrs`, every later digit extends `min`. Returns 0; cannot fail.
int convert(std::string_view time, float& hrs, float& min);
