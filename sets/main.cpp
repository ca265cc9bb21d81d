#include "sets/sets.h"

int main() { return run_on(0, 1); }  // standard input and output
