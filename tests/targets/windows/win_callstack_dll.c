/* Relays a call back into the program with a value it adds to. */
#include "win_callstack_dll.h"

__declspec(dllexport) int dll_relay(CallstackCallback callback, int value) {
    int doubled = value * 2;
    return callback(doubled, "relayed") + 1;
}
