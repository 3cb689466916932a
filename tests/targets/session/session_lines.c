/* Breakpoints of the session on lines: a function with blank lines inside, a loop, a global that
   processor breakpoints watch. The markers name the lines the tests use. */
#include <stdio.h>

volatile int g_counter;

int accumulate(int n) { // @accumulate
    int total = 0; // @before_blank

    for (int i = 0; i < n; i++) { // @after_blank
        total += i;
        g_counter = total;
    }

    return total; // @return_total
}

int main(void) {
    int result = accumulate(4); // @call
    printf("total=%d\n", result);
    return 0;
}
