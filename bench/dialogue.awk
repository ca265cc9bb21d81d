# The dialogue as a user might script it in awk, for the benchmark to time
# against: the same prompts, checks and result lines for ordinary entries
# (no clear, no screen). bench/run checks that its output is the program's.

function ask(position,   line) {
  for (;;) {
    printf "\nEnter %s time in form of HH:MM or 'C' to clear the running total\nor 'Q' to quit the program.\n", position
    if ((getline line) <= 0 || line ~ /^[Qq]/) exit 0
    if (length(line) > 6) printf "Format entry error in strlen(), please reenter.\n"
    else if (line ~ /^[0-9:;]*$/) return line
    printf "\nFormat error for %s time, please reenter.", position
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
