# The dialogue as a user might script it in awk, for the benchmark to time
# against and to check the program by: the same prompts, commands, checks,
# messages and result lines, read from a pipe or a file (no screen to
# clear). Run in the C locale, where a character is a byte.

function ask(position,   line, first, clear) {
  for (;;) {
    printf "\nEnter %s time in form of HH:MM or 'C' to clear the running total\nor 'Q' to quit the program.\n", position
    if ((getline line) <= 0) exit 0
    gsub(/\r/, "", line)
    first = substr(line, 1, 1)
    clear = first == "C" || first == "c"
    if (clear) {
      total = 0
      set = 1
      printf "Set %d\n", set
    }
    if (first == "Q" || first == "q") exit 0
    if (length(line) > 6) printf "Format entry error in strlen(), please reenter.\n"
    else if (line ~ /^[0-9:;]*$/) return line
    if (!clear) printf "\nFormat error for %s time, please reenter.", position
  }
}

function minutes(time,   i, c, h, m, sep) {
  for (i = 1; i <= length(time); i++) {
    c = substr(time, i, 1)
    if (c == ":" || c == ";") sep = 1
    else if (sep) m = m * 10 + c
    else h = h * 10 + c
  }
  return h * 60 + m
}

function hours(m) { return sprintf("%.3f", m / 60) }

BEGIN {
  printf "Elapsed time calculator, version %s, %s\n\n", version, date
  for (set = 1; ; set++) {
    printf "\nSet %d", set
    end = minutes(ask("ending"))
    start = minutes(ask("starting"))
    if (end < start) end += 720
    total += end - start
    printf "\nElapsed time is : %s, running total is %s\n", hours(end - start), hours(total)
    printf "\n=========================================================\n"
  }
}
