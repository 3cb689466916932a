#pragma once
// A line step's free run: once a step by line has single-stepped its first instruction, the thread runs
// through the rest of its line at full speed under temporary breakpoints. The line's instructions are
// decoded once; an int3 goes on every place where the single steps would leave the line (the targets
// of branches out of it, the fall-through at its end) and on every instruction whose successor only a
// single step can tell (a return, an indirect branch, a call that a step into enters). A hit at a
// place of the first kind in the step's own frame ends the step there; at one of the second kind the
// thread single-steps that instruction and the step goes on as before. Hits in deeper frames of the
// same function (recursion) and on other threads run on, as at the one-shot breakpoint. The stop is
// thus where the single steps would have ended, at the cost of a few debug events however long the
// line runs. Code in writable memory (which the program may rewrite as it runs) is single-stepped.
#include "foundation/types.h"

// The longest line range decoded (longer ones are single-stepped as before), and the most places
// one plan plants.
constexpr u32 kLineRunMaxBytes = 64 * 1024;
constexpr u32 kLineRunMaxPoints = 1024;
// Single steps a step by line makes before it plans a free run beyond its first instruction (which
// is always single-stepped): none, since decoding a line and planting its few bytes costs less than
// the debug events of single-stepping even a short line.
constexpr u32 kLineRunAfterSteps = 0;

enum LineRunPointKind : u8 {
    kLineRunExit = 1, // reached in the step's frame, the step ends here
    kLineRunLook = 2, // an instruction the step single-steps
};

struct LineRunPoint {
    u64 address;
    u8 kind;
    u8 saved_byte; // the program's byte under the int3
    u8 planted;    // the int3 is the plan's own (else a breakpoint of the user's holds the byte)
    u8 call;       // a look at a call (a step into enters its callee)
};

enum LineRunStatus : u8 {
    kLineRunUnplanned = 0, // not decoded yet in this step
    kLineRunUnfit = 1,     // this step single-steps to its end (the range cannot be run through soundly)
    kLineRunPlanned = 2,   // decoded; nothing planted yet
    kLineRunPlanted = 3,   // the points' int3 bytes are in the target
};

struct LineRun {
    u8 status;       // LineRunStatus
    u8 free;         // the step's thread runs without the trap flag
    u8 look_pending; // its next single step is the one of a look (or of a point's breakpoint the user holds)
    u32 single_steps; // single steps the step made so far
    u64 start, end;   // the range planned (the step's line range)
    u64 frame_sp;     // the step's frame: its stack pointer where it went free, and its caller's
    u64 frame_cfa;    // stack pointer (0 when the frame could not be unwound)
    u32 point_count;
    LineRunPoint points[kLineRunMaxPoints]; // by address
    u64 starts[kLineRunMaxBytes / 64];      // bit n: an instruction starts at start + n
    u8 bytes[kLineRunMaxBytes];             // the range's program bytes, as decoded
};

