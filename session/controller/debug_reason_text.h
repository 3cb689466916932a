#pragma once
// The status texts of the run and stop reasons (session/controller/run_stop_reason.h), as the status bar
// shows them.
#include "foundation/types.h"

// The text of a run reason; the empty string for 4, 44 and every code outside 1 to 49.
const char* DebugRunReasonText(i32 reason);
// The text of a stop reason; the run mode chooses the text of 57 (the one-shot breakpoint of a start
// or a run to the cursor). The empty string for 58 (an exception) and every code without a text.
const char* DebugStopReasonText(i32 reason, u32 run_mode);
