/* The watch step benchmark's debuggee: a long loop of one-statement lines that change globals and locals
   (array elements, structure members) on every line, for watches to follow line by line. */
#include <stdio.h>

struct Item {
    int id;
    double weight;
    char tag[8];
};

int g_values[64];
double g_weights[32];
struct Item g_items[16];
long long g_steps;

int main(void) {
    int sum = 0;
    struct Item current = {0, 0.0, "cur"};
    int window[8] = {0};
    for (long long i = 0; i < 1000000000LL; i++) {
        g_values[i % 64] += (int)i;
        g_weights[i % 32] = (double)i * 0.25;
        g_items[i % 16].id = (int)i;
        g_items[i % 16].weight += 1.5;
        current.id = (int)(i * 3);
        current.weight = g_weights[i % 32] + 1.0;
        window[i % 8] = sum;
        sum += g_values[(i * 7) % 64];
        g_steps++;
    }
    printf("sum=%d\n", sum);
    return sum == 0 ? 1 : 0;
}
