// Sessions on a pseudo-terminal: what only a terminal shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "process.h"
#include "transcript.h"

namespace {

const std::string home_and_erase = "\x1b[H\x1b[2J";

// The terminal turns each line feed into CR LF.
std::string on_screen(std::string s) {
    for (std::size_t i = 0; (i = s.find('\n', i)) != std::string::npos; i += 2) s.insert(i, "\r");
    return s;
}

setup term(const char* value) {
    setup how;
    how.env = {value};
    return how;
}

// The screen is cleared at start-up and on C wherever TERM names a terminal,
// whatever its name sorts like; unset, empty or "dumb", nothing but text.
struct term_case {
    const char* setting;  // for the environment: "TERM=...", or "TERM" to unset it
    bool clears;
};

std::ostream& operator<<(std::ostream& os, const term_case& c) { return os << c.setting; }

class terminal_types : public testing::TestWithParam<term_case> {};

TEST_P(terminal_types, clear_before_the_banner_and_on_c) {
    const auto& c = GetParam();
    peer p = start_terminal(term(c.setting));
    ASSERT_TRUE(await(p, on_screen(header(1) + prompt("ending"))));
    EXPECT_EQ(p.seen.rfind((c.clears ? home_and_erase : "") + on_screen(banner), 0), 0U)
        << p.seen.substr(0, 40);
    type(p, "17:30\n");
    ASSERT_TRUE(await(p, on_screen(prompt("starting"))));
    const std::size_t mark = p.seen.size();
    type(p, "c\n");
    // The echo of "c", then a blank screen with Set 1 on its first line.
    const std::string clear = c.clears ? home_and_erase : "";
    ASSERT_TRUE(await(p, on_screen("c\n") + clear + on_screen(cleared + prompt("starting")), mark));
    type(p, "9:15\n");
    ASSERT_TRUE(await(p, on_screen(result("8.250", "8.250") + header(2)), mark));
    type(p, "q\n");
    EXPECT_EQ(finish(p), 0);
    const auto escapes = std::count(p.seen.begin(), p.seen.end(), '\x1b');
    EXPECT_EQ(escapes, c.clears ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    terminal, terminal_types,
    testing::Values(term_case{"TERM=xterm", true}, term_case{"TERM=ansi", true},
                    term_case{"TERM=Eterm", true}, term_case{"TERM=alacritty", true},
                    term_case{"TERM=linux", true}, term_case{"TERM=screen", true},
                    term_case{"TERM=vt100", true}, term_case{"TERM=xterm-256color", true},
                    term_case{"TERM=no-such-terminal", true},
                    // A name whose first byte is above 0x7f, negative as a char.
                    term_case{"TERM=\xc3\xa9term", true}, term_case{"TERM", false},
                    term_case{"TERM=", false}, term_case{"TERM=dumb", false}),
    [](const auto& p) {
        std::string name = p.param.setting;
        if (name == "TERM") return std::string("unset");
        if (name == "TERM=") return std::string("empty");
        if (static_cast<unsigned char>(name[5]) > 0x7f) return std::string("first_byte_above_0x7f");
        name = name.substr(5);
        for (char& ch : name) {
            if (ch == '-') ch = '_';
        }
        return name;
    });

TEST(terminal, ctrl_d_at_a_prompt_ends_with_status_0) {
    peer p = start_terminal(term("TERM=xterm"));
    ASSERT_TRUE(await(p, on_screen(prompt("ending"))));
    type(p, "\x04");
    EXPECT_EQ(finish(p), 0);
}

// Ctrl-D after part of a line hands those keys over and the line goes on;
// only a Ctrl-D on an empty line is the end of input.
struct partial {
    const char* name;
    const char* keys;  // typed after "9:15" and its Ctrl-D
    bool goes_on;
};

std::ostream& operator<<(std::ostream& os, const partial& c) { return os << c.name; }

class ctrl_d : public testing::TestWithParam<partial> {};

TEST_P(ctrl_d, after_a_partial_line_keeps_it) {
    const auto& c = GetParam();
    peer p = start_terminal(term("TERM=xterm"));
    ASSERT_TRUE(await(p, on_screen(prompt("ending"))));
    type(p, "17:30\n");
    ASSERT_TRUE(await(p, on_screen(prompt("starting"))));
    const std::size_t mark = p.seen.size();
    type(p, std::string("9:15\x04") + c.keys);
    ASSERT_TRUE(
        await(p, on_screen(result("8.250", "8.250") + header(2) + prompt("ending")), mark));
    if (c.goes_on) {
        type(p, "1:00\n");
        ASSERT_TRUE(await(p, on_screen(prompt("starting")), mark));
        type(p, "q\n");
    }
    EXPECT_EQ(finish(p), 0);
    EXPECT_EQ(p.seen.find("Format error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(terminal, ctrl_d,
                         testing::Values(partial{"then_enter", "\n", true},
                                         partial{"twice", "\x04", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A terminal out of canonical mode hands over each key as it is typed: the
// keys still make one line, and nothing is taken for the end of input.
TEST(terminal, raw_keys_make_one_line) {
    setup how = term("TERM=xterm");
    how.raw_terminal = true;
    peer p = start_terminal(how);
    ASSERT_TRUE(await(p, on_screen(prompt("ending"))));
    const std::size_t start = p.seen.size();
    for (const char key : std::string("17:30")) {
        const std::size_t mark = p.seen.size();
        type(p, std::string(1, key));
        // Each key echoed before the next is typed, as a person types.
        ASSERT_TRUE(await(p, std::string(1, key), mark));
    }
    type(p, "\n");
    ASSERT_TRUE(await(p, on_screen(prompt("starting")), start));
    type(p, "9:15\n");
    ASSERT_TRUE(await(p, on_screen(result("8.250", "8.250") + header(2) + prompt("ending"))));
    type(p, "q\n");
    EXPECT_EQ(finish(p), 0);
    EXPECT_EQ(p.seen.find("Format error"), std::string::npos);
}

}  // namespace
