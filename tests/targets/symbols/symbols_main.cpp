// symbols_multi: a debuggee spread over several objects, a DLL and a header.
#include <stdio.h>

#include "symbols_api.h"
#include "symbols_shapes.h"

const int kMainLimit = 12;
constexpr unsigned long long kBigMask = 0xFFFF0000FFFF0000ull;
static const short kNegative = -7;
enum Color { kRed = 1, kGreen = 2, kBlue = 40000 };
thread_local int t_main_calls = 0;
static thread_local double t_main_scale = 1.5;
static int s_main_runs;

int main(int argc, char** argv) {
    Box box = {3, 4};
    int total = 0;
    // larger_of is instantiated for int here and for double below, so the header template yields
    // two functions.
    for (int i = 0; i < kMainLimit; i++) {
        total += larger_of(i, argc);
        t_main_calls++;
    }
    total += box.area();
    total += box_perimeter(box);
    total += static_cast<int>(larger_of(2.5, t_main_scale));
    total += data_touch(total);
    total += helper_one(1) + helper_two(2);
    total += scopes_walk(3);
    // dll_compute squares total % 100 and adds its own call count; dll_value is read through the
    // DLL's import.
    total += dll_compute(total) + dll_value;
    Color c = kBlue;
    s_main_runs++;
    // kBigMask & 0xFF is 0, because the mask's low 16 bits are all clear.
    printf("total=%d mask=%llx neg=%d color=%d\n", total, kBigMask & 0xFF, kNegative, static_cast<int>(c));
    return total > 0 ? 0 : 1;
}
