// The debuggee of the source and disassembly windows' tests: a call, a loop and a structure whose
// member and index expressions the views evaluate. Lines the tests use carry a marker comment.
#include <stdio.h>

struct Pair {
    int first;
    int second;
};

static int accumulate(struct Pair* pair, int n) {
    int total = 0;  // @total
    for (int i = 0; i < n; i++) {
        total += pair->first * i;  // @loop
        total -= pair->second;     // @after
    }
    return total;  // @return
}

int main(void) {
    struct Pair pair = {3, 1};           // @pair
    int result = accumulate(&pair, 5);   // @call
    result += 1;                         // @plus
    printf("%d\n", result);              // @print
    return result == 26 ? 0 : 1;         // @exit
}
