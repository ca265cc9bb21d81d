/*
 * Prompts until a line passes check(), acting on clear and quit itself, so that convert() meets
 * only digits and separators.
 */
#include "console/console.h"
#include "entry/entry.h"

int input(buffer& buf, std::string_view& time, std::string_view position, std::int64_t& total,
          std::int64_t& set) {
    for (;;) {
        console::write("\nEnter ");
        console::write(position);
        console::write(
            " time in form of HH:MM or 'C' to clear the running total\n"
            "or 'Q' to quit the program.\n");
        if (!console::line(time, buf.data(), buf.size())) console::end(0);

        // An empty line, which passes check() and converts to zero, has no front() to read.
        const char first = time.empty() ? '\0' : time.front();
        const bool clear = first == 'C' || first == 'c';
        if (clear) {
            total = 0;
            set = 1;
            console::clear();
            console::write("Set ");
            console::number(set);
            console::write("\n");
        }
        if (first == 'Q' || first == 'q') console::end(0);

        // A clear entry fails here too, as C is no digit, so the same time is asked for again.
        if (check(time) == 1) return 0;
        if (!clear) {
            console::write("\nFormat error for ");
            console::write(position);
            console::write(" time, please reenter.");
        }
    }
}
