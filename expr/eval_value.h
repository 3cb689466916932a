#pragma once
// Values of the evaluator: what one node evaluates to, the rvalue an operator loads from it, the
// entries of named-value lists, and the context of one evaluation.
#include "expr/basic_types.h"
#include "expr/eval_target.h"
#include "foundation/types.h"

struct MemoryView;
struct ModuleRecord;
struct NamedValue;

enum ExprValueKind : u32 {
    kValueNone = 0,
    kValueLvalue = 1,
    kValueAddress = 2,
    kValueCountedView = 3,
    kValueNamedList = 4,
    kValueInteger = 5,
    kValueCharacter = 6,
    kValueEnumerator = 7,
    kValueFloating = 8,
    kValueXmm = 10,
    kValueYmm = 11,
    kValueZmm = 12,
    // A variable that has no place at the frame's instruction in optimised code: only an entry of a
    // "__locals"/"__params" list holds it (evaluating the name is the error kEvalOptimizedOutText).
    kValueOptimizedOut = 13,
    // A structure or union that optimised code keeps in registers: its bytes, not an address.
    kValueInRegisters = 14,
    // A variable whose place is not valid at the frame's instruction in code that was not optimised
    // (a prologue that has not stored it yet): only a list entry holds it (evaluating the name is the
    // error kEvalNotAvailableText).
    kValueNotAvailable = 15,
    // A variable of a caller's frame held at the frame's call in a register that calls may change:
    // unwinding does not bring back what it held there. Only a list entry holds it (evaluating the
    // name is the error kEvalNotAtFrameText).
    kValueNotAtFrame = 16,
};

// The most bytes of an aggregate held in registers that a value keeps.
constexpr u32 kEvalRegisterBytes = 24;

// What a variable of optimised code shows outside the code ranges where it lives.
constexpr char kEvalOptimizedOutText[] = "<optimized out>";
// What a variable of unoptimised code shows where its place is not valid yet, or any more.
constexpr char kEvalNotAvailableText[] = "<not available at this instruction>";
// What a variable of a caller's frame shows when the register that holds it there is one the call
// may have changed.
constexpr char kEvalNotAtFrameText[] = "<not available at this frame>";
// An aggregate held in registers, asked for as a whole: it has no address to show it from.
constexpr char kEvalHeldInRegistersText[] = "Value is held in registers and cannot be shown as a whole";

struct ExprValue {
    u32 kind;
    union {
        // Lvalues, address values and counted views: an object (or a pointer chain to one) in target
        // memory. `count` belongs to counted views alone.
        struct {
            u32 type_index;
            u64 address;
            ModuleRecord* module;
            u64 count;
        } object;
        struct {
            ModuleRecord* module;
            const char* description;
            NamedValue* first;
            u32 count;
        } list;
        struct {
            u32 type; // basic integral type; only the low bytes of its width count
            u64 bits;
        } integer;
        struct {
            u8 value; // T_RCHAR
        } character;
        struct {
            u32 enum_type;
            u32 underlying;
            u64 value;
            ModuleRecord* module;
        } enumerator;
        struct {
            u32 type; // T_REAL32 or T_REAL64
            union {
                f32 f32_value;
                f64 f64_value;
            };
        } floating;
        struct {
            ThreadRecord* thread;
            u16 offsets[4]; // into the context buffer: bits 384-511, 256-383, 128-255, 0-127
        } simd;
        struct {
            u32 type_index;
            u32 present; // bit i: byte i of the value is in a register
            u32 lost;    // bit i: byte i is in a register that the frame's callee may have changed
            ModuleRecord* module;
            u8 bytes[kEvalRegisterBytes];
        } in_registers;
    };
    u8 not_current;
    u32 pointer_depth;
};

// The text that a list entry without a value at the frame shows (kValueOptimizedOut,
// kValueNotAvailable, kValueNotAtFrame); null for any other value.
inline const char* eval_missing_value_text(const ExprValue* value) {
    switch (value->kind) {
    case kValueOptimizedOut: return kEvalOptimizedOutText;
    case kValueNotAvailable: return kEvalNotAvailableText;
    case kValueNotAtFrame: return kEvalNotAtFrameText;
    default: return nullptr;
    }
}

// One entry of a named-value list, from the engine's pool.
struct NamedValue {
    NamedValue* next;
    const char* name;
    ExprValue value;
};

enum LoadClass : u32 {
    kLoadNone = 0,
    kLoadScalar = 1,
    kLoadPointer = 2,
};

// An rvalue. Scalars keep their bits in the low bytes of their type's width, the rest zero.
struct LoadedValue {
    u32 load_class;
    u32 floating;       // scalar: 0 integral, 1 floating
    u32 basic_type;     // scalar
    union {
        u64 bits;
        f32 f32_value;
        f64 f64_value;
    };                  // scalar
    u32 pointee_type;   // pointer
    u64 address;        // pointer
    u32 depth;          // pointer
    ModuleRecord* module; // pointer: module of the pointee type
};

constexpr u32 kEvalMessageSize = 256;
// Named-value lists one evaluation may make; a lookup that would make more finds nothing.
constexpr u32 kEvalMaxLists = 16;
// Frame number of "{*}".
constexpr u32 kEvalEveryFrame = 999999;
// The most frames of a call stack that one name lookup walks.
constexpr u32 kEvalMaxFrames = 1024;

enum EvalFlags : u32 {
    kEvalFlagNotCurrentLoaded = 1,
    kEvalFlagReadFailed = 2,
};

struct EvalCurrentElement {
    u32 type_index;
    u64 address;
    ModuleRecord* module;
    u8 not_current;
};

// Built by the caller on its stack, zeroed, for one evaluation.
struct EvalContext {
    const EvalTarget* target; // null: no thread, process or named values
    MemoryView* memory;       // the stop's memory
    ThreadRecord* thread;     // the thread whose frames and registers names resolve in; may be null
    ModuleRecord* modules;    // the first of the module list
    u32 frame;
    u8 error;
    char message[kEvalMessageSize];
    u32 flags;
    u8 column_present;
    EvalCurrentElement current_element;
    u64 current_index;
    u8 constant;
    // Named-value lists made during this evaluation, so that every one of them can go back to the
    // pool (lists that a member selection passed over included).
    NamedValue* lists[kEvalMaxLists];
    u32 list_counts[kEvalMaxLists];
    u32 list_total;
};
