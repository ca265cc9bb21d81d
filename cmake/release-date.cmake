# ELAPSED_DATE (YYYY-MM-DD) as seconds since 1970 at midnight UTC, in
# ELAPSED_EPOCH: the date of every file that a package holds. Worked out here,
# with no date command, and checked against CMake's own reading of it.
if(NOT ELAPSED_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "ELAPSED_DATE is not YYYY-MM-DD: ${ELAPSED_DATE}")
endif()
math(EXPR year "${CMAKE_MATCH_1}")
math(EXPR month "1${CMAKE_MATCH_2} - 100")
math(EXPR day "1${CMAKE_MATCH_3} - 100")
# Days since 1970-01-01 in the proleptic Gregorian calendar, counting years
# from March so that the leap day comes last.
if(month LESS_EQUAL 2)
  math(EXPR year "${year} - 1")
  math(EXPR month "${month} + 9")
else()
  math(EXPR month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
  "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR ELAPSED_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")

set(saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${ELAPSED_EPOCH})
string(TIMESTAMP round_trip "%Y-%m-%d" UTC)
# The changelog's form of the day (Debian's; RPM's is made from it).
string(TIMESTAMP ELAPSED_DATE_RFC2822 "%a, %d %b %Y" UTC)
if(saved STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
endif()
if(NOT round_trip STREQUAL ELAPSED_DATE)
  message(FATAL_ERROR "ELAPSED_DATE ${ELAPSED_DATE} read back as ${round_trip}")
endif()
