// Getting one time from the user, and what a typed time means.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The most characters that an entry may have.
constexpr std::size_t longest = 6;

// Where a line is read to: one byte more than an entry may have, so that
// check() sees a line that is too long.
using buffer = std::array<char, longest + 1>;

// Prompts for the `position` ("ending" or "starting") time and reads lines
// into `buf` until one passes check(), and sets `time` to it. C or c as the
// first character sets `total` to 0 and `set` to 1 and clears the screen; Q
// or q, or the end of input, ends the process with status 0 (by
// console::ended). Returns 0, only with an accepted entry in `time`. `total`
// counts minutes.
int input(buffer& buf, std::string_view& time, std::string_view position, std::int64_t& total,
          std::int64_t& set);

// Returns 1 when `time` is at most `longest` characters, each a digit, ':' or ';'
// (so the empty entry passes), else 0. Only for an entry over `longest`
// characters does it print a message itself.
int check(std::string_view time);

// Reads an entry that check() accepted: the digits before the first ':' or
// ';' make `hrs`, every later digit extends `min`. Returns 0; cannot fail.
int convert(std::string_view time, float& hrs, float& min);
