/* The yardstick for the bridge's start-up: a C program that reads its standard input to the end and exits. */
#include <unistd.h>

int main(void) {
    char buffer[16384];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
