#pragma once
// Each function reports its own return address, and the line of each call it makes, through
// OutputDebugString, so that the tests can check the frames against the program itself.
void report_return(const char* function, void* address);
void report_site(const char* function, int line);
void leaf_break(void);
int level_nofp(int a, int b);
int optimized_param(int x);
