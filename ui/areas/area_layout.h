#pragma once
// The main window's areas: the window is split as the default layout splits it (the lower part down at
// 0.35, the upper part right at 0.5 for the disassembly, the lower part right at 0.75), and every area is a
// host with a tab bar in which the debugger windows are tabs.
#include "foundation/types.h"

enum AreaId : u32 {
    kAreaSource = 0,       // upper left: the source files (the central area)
    kAreaDisassembly = 1,  // upper right
    kAreaLowerLeft = 2,    // Threads, Modules, Registers
    kAreaLowerRight = 3,   // watches, memory, Call Stack, Breakpoints, Output
    kAreaCount = 4,
};

// The three split ratios, each the share of the part that was split off.
struct AreaSplits {
    f32 lower;        // share of the whole height taken by the lower part
    f32 upper_right;  // share of the upper width taken by the disassembly
    f32 lower_right;  // share of the lower width taken by the right part
};

struct AreaRect {
    f32 x, y, w, h;
};

// The default layout's ratios: 0.35, 0.5, 0.75.
AreaSplits AreaSplitsDefault();
// Clamps each ratio to [kAreaSplitMin, 1 - kAreaSplitMin]; a ratio that is not a number becomes its default.
void AreaSplitsClamp(AreaSplits* splits);
constexpr f32 kAreaSplitMin = 0.05f;
// The rectangle of every area inside (x, y, w, h), with `gap` pixels between neighbours.
void AreaLayoutCompute(const AreaSplits* splits, f32 x, f32 y, f32 w, f32 h, f32 gap, AreaRect out[kAreaCount]);
