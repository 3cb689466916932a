#pragma once
// wintool's measure of how long a window's thread goes without taking a message.
#include <windows.h>

// Sends the window WM_NULL every interval_ms until standard input closes (after printing "measuring"), then
// prints "longest_ms=<ms> messages=<n> over_100ms=<n>": the longest time one took to be answered. Returns 0,
// or 1 when a message was not answered within two minutes or the input could not be watched.
int wintool_responsive(HWND w, DWORD interval_ms);
