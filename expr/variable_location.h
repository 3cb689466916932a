#pragma once
// Where a frame's variable is at the frame's instruction, and its value from there: the places its
// records give (frame or register relative, def ranges, statics, thread locals), for the lookups of
// names and the "__locals"/"__params" lists.
#include "expr/eval.h"
#include "expr/name_resolution.h"
#include "foundation/types.h"

constexpr u32 kMaxRanges = 32;

// A variable's record in its scope, with its def ranges (S_LOCAL) in record order.
struct ScopeItem {
    const u8* record;
    const u8* ranges[kMaxRanges];
    u32 range_count;
};

// The procedure's S_FRAMEPROC fields.
struct FrameInfo {
    bool present;
    u32 frame_size;
    u32 flags;
};

// The most parts of one value held in registers that are put together.
constexpr u32 kMaxRegisterParts = 8;

struct RegisterPart {
    u32 cv_register;
    u32 offset; // byte offset inside the value
};

// Where a variable is: an address, or (optimised code) the register that holds its value, or the
// registers that hold its parts; or nowhere at the frame's instruction.
struct Location {
    u32 type;
    u64 address;
    bool in_register;
    u32 cv_register;
    u8 not_current;
    u8 nowhere; // no place at the frame's instruction
    u8 optimised_away; // no place anywhere: the compiler kept only the name and the type
    u8 not_at_frame; // in a caller's frame, held in a register its callee may have changed
    u32 part_count;
    RegisterPart parts[kMaxRegisterParts];
};

// What a variable held in registers gives.
enum RegisterOutcome { kRegisterValue, kRegisterMissing, kRegisterNotAtFrame, kRegisterUnusable };

// The procedure's S_FRAMEPROC fields; not present when it has none.
FrameInfo frame_info(const EvalFrame* frame);
// The text a variable with no place at the frame's instruction shows: optimised out (also one that has no
// place anywhere), or not available.
const char* nowhere_text(const EvalFrame* frame, const Location& location);
// The value kind of such a variable (optimised out, or not available).
u32 nowhere_kind(const EvalFrame* frame, const Location& location);
// Where an S_REGREL32 variable is at the frame; false when its register cannot be read.
bool locate_regrel(EvalContext* context, const EvalFrame* frame, const u8* record, Location* out);
// Where the item's variable is at the frame; false when its record gives no usable place.
bool locate_item(EvalContext* context, const EvalFrame* frame, const ScopeItem& item, Location* out);
// The value of a variable held in registers, or why there is none.
RegisterOutcome register_variable_value(const EvalFrame* frame, const Location& location, ExprValue* out);
// Makes out the variable at the location's address.
void make_variable(ExprValue* out, const EvalFrame* frame, const Location& location);
