#include "console/console.h"
#include "sets/sets.h"

int main() {
    console::open(0, 1);  // standard input and output
    try {
        run();
    } catch (const console::ended& e) {
        return e.status;
    }
}
