#include <unistd.h>

#include "console/console.h"
#include "sets/sets.h"

int main() {
    console::open(STDIN_FILENO, STDOUT_FILENO);
    try {
        run();
    } catch (const console::ended& e) {
        return e.status;
    }
}
