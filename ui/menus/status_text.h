#pragma once
// The status text: one coloured line that tells whether a target exists, why it stopped or why it
// runs, in the menu bar or in a bar of its own at the bottom of the main window.
#include "foundation/types.h"

struct AppState;

constexpr u32 kStatusTextSize = 4096;

// Background colours, packed as the user-interface library packs them (A << 24 | B << 16 | G << 8 | R).
constexpr u32 kStatusColourException = 0x7F0000FFu;  // (255, 0, 0, 127)
constexpr u32 kStatusColourCleanExit = 0xFF00CA28u;  // (40, 202, 0, 255)
constexpr u32 kStatusColourFailedExit = 0x7F0000FFu; // (255, 0, 0, 127)
constexpr u32 kStatusColourEndedByDebugger = 0xFF6E6E6Eu;  // (110, 110, 110, 255): neither success nor failure
constexpr u32 kStatusColourSuspended = 0xFF0083CAu;  // (202, 131, 0, 255)
constexpr u32 kStatusColourExecuting = 0xFF0051CAu;  // (202, 81, 0, 255)

// Formats the status text for the target state into out (at most size bytes with the NUL; a longer
// text is cut between two characters) and gives its background colour. While a target exists, the
// note of an action that was not done follows after " -- "; a run the debugger ended reads as such,
// in its own colour. False when there is nothing to show: no target and no exit code known.
bool StatusTextFormat(AppState* app, u32 target_state, char* out, u32 size, u32* out_colour);
// Paints the status background from the cursor to the right edge of the window, height high, with the
// style's frame rounding, and yields the text (valid until the next call). False, with nothing
// painted, when there is nothing to show.
bool DrawStatusText(AppState* app, u32 target_state, float height, const char** out_text);
