/* What the parts of symbols_multi (and its DLL) share. */
#pragma once
#ifdef __cplusplus
extern "C" {
#endif

extern int g_shared_total;
extern _Thread_local int t_counter;
int data_touch(int n);
int helper_one(int x);
int helper_two(int x);
__declspec(dllimport) int dll_compute(int x);
__declspec(dllimport) extern int dll_value;

#ifdef __cplusplus
}
#endif
int scopes_walk(int depth);
