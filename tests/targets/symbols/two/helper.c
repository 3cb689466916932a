/* helper.c in folder two: same file name as one/helper.c. */
#include "../symbols_api.h"

int helper_two(int x) {
    int z = x + 200;
    z *= 2;
    return z;
}
