// The program's own texts, for building expected transcripts.
#pragma once

#include <string>

inline std::string prompt(const std::string& position) {
    return "\nEnter " + position +
           " time in form of HH:MM or 'C' to clear the running total\n"
           "or 'Q' to quit the program.\n";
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

// One whole set whose entries are accepted at once.
inline std::string set_of(int set, const std::string& hrt, const std::string& total) {
    return header(set) + prompt("ending") + prompt("starting") + result(hrt, total);
}
