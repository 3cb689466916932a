// Three overloads of one name, each called once.
#include <stdio.h>

int scale(int value) { return value * 2; }

double scale(double value) { return value * 1.5; }

int scale(int value, int factor) { return value * factor; }

int main() {
    int a = scale(3);
    double b = scale(2.0);
    int c = scale(4, 5);
    printf("%d %g %d\n", a, b, c);
    return 0;
}
