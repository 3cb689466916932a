#pragma once
// Reads the call-stack snapshot bytes back, checking every length against the data's end.
#include <string>
#include <vector>

#include "foundation/types.h"

struct SnapshotParameter {
    std::string name;   // empty for a parameter that could not be located
    u64 value_end = 0;  // the end field of the parameter's value record
    u16 value_kind = 0;
    std::vector<u8> value; // the whole record
    u64 value_offset = 0;  // where the record starts in the snapshot
};

struct SnapshotFrame {
    u8 kind = 0;        // the record's first byte
    u8 collapsed = 0;   // kind 1
    u32 hidden = 0;
    bool has_module = false;
    std::string module;
    u64 address = 0;
    u64 offset = 0;
    bool has_function = false;
    std::string function;
    u32 line = 0;
    u32 parameter_count = 0;
    bool has_return_type = false;
    std::string return_type;
    std::vector<SnapshotParameter> parameters;
};

struct Snapshot {
    u32 frame_count = 0;
    u8 overflow = 0;
    std::vector<SnapshotFrame> frames;
};

// False when the bytes end inside a field or a text lacks its NUL; *consumed gets the bytes read.
bool read_callstack_snapshot(const u8* data, u64 size, Snapshot* out, u64* consumed);
