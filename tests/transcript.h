// The program's own texts, for building expected transcripts: the one
// place the tests spell them.
#pragma once

#include <string>

inline const std::string banner =
    "Elapsed time calculator, version " ELAPSED_VERSION ", " ELAPSED_DATE "\n\n";

// The last line of every prompt: the program shows it, and everything
// before it, just before it reads a line.
inline const std::string asks = "or 'Q' to quit the program.";
inline std::string prompt(const std::string& position) {
    return "\nEnter " + position + " time in form of HH:MM or 'C' to clear the running total\n" + asks +
           "\n";
}
inline std::string header(int set) { return "\nSet " + std::to_string(set); }
inline std::string result(const std::string& hrt, const std::string& total) {
    return "\nElapsed time is : " + hrt + ", running total is " + total +
           "\n\n=========================================================\n";
}
inline std::string format_error(const std::string& position) {
    return "\nFormat error for " + position + " time, please reenter.";
}
inline const std::string too_long = "Format entry error in strlen(), please reenter.\n";
inline const std::string cleared = "Set 1\n";
// A write to a full disk, as the C library words it.
inline const std::string disk_full = "elapsed: write error: No space left on device\n";

// `s`, `n` times over.
inline std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// One whole set whose entries are accepted at once.
inline std::string set_of(int set, const std::string& hrt, const std::string& total) {
    return header(set) + prompt("ending") + prompt("starting") + result(hrt, total);
}
