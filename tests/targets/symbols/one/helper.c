/* helper.c in folder one: same file name as two/helper.c. */
#include "../symbols_api.h"

int helper_one(int x) {
    int y = x + 100;
    return y;
}
