/* The DLL of the call-stack debuggee: it calls back into the program, so that the stack runs
   through it. */
#ifndef WIN_CALLSTACK_DLL_H
#define WIN_CALLSTACK_DLL_H

typedef int (*CallstackCallback)(int value, const char* tag);

__declspec(dllexport) int dll_relay(CallstackCallback callback, int value);

#endif
