// The whole sessions that every build of the program must give byte for
// byte, whatever its input and its output are.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "transcript.h"

// Splits off the banner line and the empty line after it.
inline std::string after_banner(const std::string& out) {
    // An output shorter than the banner is safe here: compare() clips to what is there and finds a
    // difference.
    if (out.compare(0, banner.size(), banner) != 0) {
        ADD_FAILURE() << "no banner at the start of: " << out.substr(0, 80);
        // ADD_FAILURE doesn't stop the test, so the whole text goes back and the caller's
        // comparison shows it too.
        return out;
    }
    return out.substr(banner.size());
}

// Input whose second line spans the first two blocks of input: the first
// line ends 2 bytes before the end of the first block, so "12:45" is read
// in two parts.
inline const std::string first_of_across(console::block - 3, '1');
// The first line's line feed is byte block - 2, so "12" fills the block and ":45" opens the next.
// The offset expected for this file is that of "not", just past "q\n".
inline const std::string across = first_of_across + "\n12:45\n12:15\nq\nnot ours\n";

// Stopping early, the program leaves a shared input file just past the
// last line it read, so that `{ elapsed; cat; } <file` gives cat the rest.
struct left_at {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string file;
    // Counted in bytes from the start of `file`, carriage returns and line feeds included;
    // compared with the descriptor's own position once the program has ended.
    std::size_t offset;
};

inline std::ostream& operator<<(std::ostream& os, const left_at& l) { return os << l.name; }

// The 0:00 answers set 2's ending prompt, so q arrives at a starting prompt. The lines take 6 + 5
// + 5 + 2 bytes, which puts "not" at offset 18.
inline const std::string after_q = "17:30\n9:15\n0:00\nq\nnot ours\n";

inline std::vector<left_at> offsets() {
    // Only the first 2 bytes are the program's; whatever it reads ahead of the 100001 that follow
    // has to be given back.
    const std::string long_rest = "q\n" + std::string(100000, 'x') + "\n";
    return {left_at{"after_q", after_q, after_q.find("not")},
            left_at{"after_quit_at_starting", "1:00\r\nQuit\r\n2:00\n", 12},
            left_at{"at_the_end", "17:30\n9:15\n", 11},
            left_at{"one_byte_left_after_q", "17:30\nq\nx", 8},
            left_at{"last_line_without_line_feed", "17:30\n9:15\n1:00", 15},
            left_at{"rest_longer_than_a_block", long_rest, 2},
            left_at{"after_a_line_across_two_blocks", across, across.find("not")}};
}

// Both texts are std::string because input may hold a NUL byte; such a literal needs its length
// given, as the 14 in control_and_high_bytes, or it would end at the NUL.
struct session {
    const char* name;
    std::string input;
    std::string expected;  // everything after the banner
};

// gtest prints a parameter through this, so a failure names the session instead of dumping the
// struct's bytes.
inline std::ostream& operator<<(std::ostream& os, const session& s) { return os << s.name; }

// The sessions, each screen clear in the expected text written as `clear`
// (nothing, where the output takes no escapes).
inline std::vector<session> sessions(const std::string& clear = "") {
    // A session's expected text ends with the prompt that was waiting, since neither q nor the end
    // of input makes the program print anything more.
    const std::string E = prompt("ending");
    const std::string S = prompt("starting");
    // Sets 1 to 3 bring the running total to 12.500.
    const std::string three_sets = "17:30\n9:15\n12:45\n12:15\n13:45\n10:00\n";
    // Kept apart so that the clear at set 4 has a total to wipe: the set after it shows 1.000 as
    // its total, not 13.500, and the next header is 2.
    const std::string three_sets_out =
        set_of(1, "8.250", "8.250") + set_of(2, "0.500", "8.750") + set_of(3, "3.750", "12.500");
    // Elapsed time is ending minus starting, with 12 hours added once when that is negative: 1:30
    // less 9:00 is -7.5, shown as 4.500, while 0:00 less 20:00 stays at -8.000. Minutes may pass
    // 59 and a second colon is skipped, so 1:2:3 counts as 1 hour 23 minutes. Six characters fit
    // in an entry (123:45) and seven do not (123:456); a long line starting with c still clears,
    // and gets the too-long message without a format error. Carriage returns are dropped wherever
    // they stand.
    return {
        session{"first_set", "17:30\n9:15\nq\n", set_of(1, "8.250", "8.250") + header(2) + E},
        session{"second_set", "17:30\n9:15\n12:45\n12:15\nQ\n",
                set_of(1, "8.250", "8.250") + set_of(2, "0.500", "8.750") + header(3) + E},
        session{"small_values",
                "1:20\n0:05\n0:01\n0:00\n0:20\n0:00\n100:00\n0:00\nq\n",
                set_of(1, "1.250", "1.250") + set_of(2, "0.017", "1.267") +
                    set_of(3, "0.333", "1.600") + set_of(4, "100.000", "101.600") + header(5) + E},
        session{"loose_syntax", "930\n093\n:45\n7:\n1:2:3\n::\n12;75\n25:00\nq\n",
                set_of(1, "837.000", "837.000") + set_of(2, "5.750", "842.750") +
                    set_of(3, "1.383", "844.133") + set_of(4, "0.250", "844.383") + header(5) + E},
        session{"format_error_then_prompt", "9.30\n 9:30\n9:30 \n-1:00\nq\n",
                header(1) + E + format_error("ending") + E + format_error("ending") + E +
                    format_error("ending") + E + format_error("ending") + E},
        session{"format_error_at_starting", "17:30\nx\n9:15\nq\n",
                header(1) + E + S + format_error("starting") + S + result("8.250", "8.250") +
                    header(2) + E},
        session{"too_long", "12345678\n123:456\n123:45\n0:00\nq\n",
                header(1) + E + too_long + format_error("ending") + E + too_long +
                    format_error("ending") + E + S + result("123.750", "123.750") + header(2) + E},
        session{"clear_all", "Clear all\nq\n", header(1) + E + clear + cleared + too_long + E},
        session{"clear_at_first_prompt_of_set_4", three_sets + "c\n2:00\n1:00\nq\n",
                three_sets_out + header(4) + E + clear + cleared + E + S + result("1.000", "1.000") +
                    header(2) + E},
        session{"clear_at_starting_prompt", "17:30\n9:15\n12:45\nCancel\n12:15\nq\n",
                set_of(1, "8.250", "8.250") + header(2) + E + S + clear + cleared + S +
                    result("0.500", "0.500") + header(2) + E},
        session{"quit_at_ending", "17:30\n9:15\nquit\n9:00\n8:00\n",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"quit_at_starting", "17:30\nq!\n9:00\n", header(1) + E + S},
        session{"quit_upper_at_starting", "17:30\nQ\n", header(1) + E + S},
        session{"empty_lines", "\n\nq\n", set_of(1, "0.000", "0.000") + header(2) + E},
        session{"end_of_input_mid_set", "17:30\n", header(1) + E + S},
        session{"end_of_input_at_once", "", header(1) + E},
        session{"last_line_without_line_feed", "17:30\n9:15",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"last_line_of_one_byte", "17:30\n9", set_of(1, "8.500", "8.500") + header(2) + E},
        session{"last_c_without_line_feed", "17:30\n9:15\nc",
                set_of(1, "8.250", "8.250") + header(2) + E + clear + cleared + E},
        session{"last_q_without_line_feed", "17:30\nq", header(1) + E + S},
        session{"crlf", "17:30\r\n9:15\r\nq\r\n", set_of(1, "8.250", "8.250") + header(2) + E},
        session{"cr_after_the_last_line_is_no_line", "17:30\n\r", header(1) + E + S},
        session{"cr_alone_is_no_line", "\r", header(1) + E},
        session{"crs_closing_a_last_line", "17:30\n9:15\r\r",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"cr_anywhere", "\r1\r7:3\r0\n9:15\r\r\nq\n",
                set_of(1, "8.250", "8.250") + header(2) + E},
        session{"control_and_high_bytes", std::string("12\0:30\n\t\n\xe9:00\n", 14) + "q\n",
                header(1) + E + format_error("ending") + E + format_error("ending") + E +
                    format_error("ending") + E},
        session{"shift_across_noon", "1:30\n9:00\n12:15\n12:45\n9:00\n9:00\n0:00\n20:00\nq\n",
                set_of(1, "4.500", "4.500") + set_of(2, "11.500", "16.000") +
                    set_of(3, "0.000", "16.000") + set_of(4, "-8.000", "8.000") + header(5) + E},
        session{"large_entries_exact", "99999:\n:99999\nq\n",
                set_of(1, "98332.350", "98332.350") + header(2) + E},
        session{"total_back_to_zero", "0:00\n20:00\n8:00\n0:00\nq\n",
                set_of(1, "-8.000", "-8.000") + set_of(2, "8.000", "0.000") + header(3) + E}
    };
}
