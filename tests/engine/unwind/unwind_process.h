#pragma once
// This test process seen as a debugger's target: a module record for every loaded image (with its
// exception directory) and a cached memory view that reads the process's own memory.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/stack/unwind.h"
#include "engine/state/engine_state.h"

constexpr u32 kProcessMaxModules = 128;

struct ProcessImage {
    EngineState* state;
    ModuleRecord* modules;
    u32 module_count;
    MemoryView view;
    u8* pages;
    UnwindCodeReader reader;
};

void process_image_create(ProcessImage* image);
void process_image_destroy(ProcessImage* image);

// One unwound frame: the caller's registers, or the failure.
struct WalkFrame {
    u32 result;
    bool leaf; // no function entry: the return address was popped from RSP
    CONTEXT context;
    u64 establisher;
    UnwindContextPointers pointers;
};

// Unwinds from the context until RIP is 0, leaves every module, an unwind fails, or max frames.
std::vector<WalkFrame> walk_with_ours(ProcessImage* image, const CONTEXT& start, u32 max);
// The same walk with the system's RtlLookupFunctionEntry and RtlVirtualUnwind.
std::vector<WalkFrame> walk_with_system(const CONTEXT& start, u32 max);

// Empty when both frames agree, else the fields that differ.
std::string walk_frame_difference(const WalkFrame& ours, const WalkFrame& reference);
