#pragma once
// Watch expressions as the engine keeps them, and the results their evaluation gives at each stop.
#include "expr/eval_value.h"
#include "expr/expr_node.h"

struct ByteRing;
struct NamedValuePool;

constexpr u64 kWatchTextSize = 512; // 511 bytes and a NUL
constexpr u32 kWatchMaxColumns = 256;
// View bits keep a count in 14 bits: a larger one would read as another view.
constexpr u32 kWatchMaxViewCount = 0x3FFF;
// A dump's byte count travels in 16 bits; this many is the most a dump shows.
constexpr u64 kWatchMaxDumpBytes = 32767;
constexpr u64 kWatchDefaultDisassemblyBytes = 128;
constexpr u64 kWatchMaxDisassemblyBytes = 8192;

enum WatchResultKind : u32 {
    kWatchResultNone = 0,
    kWatchResultImmediate = 1,
    kWatchResultEnumerator = 2,
    kWatchResultXmm = 3,
    kWatchResultYmm = 4,
    kWatchResultZmm = 5,
    kWatchResultMemoryDump = 6,
    kWatchResultValue = 7,
    kWatchResultString = 8,
    kWatchResultMatrix = 9,
    kWatchResultError = 10,
    kWatchResultColumns = 11,
    kWatchResultDisassembly = 12,
};

enum WatchDisplayFlag : u32 {
    kWatchDisplayNotCurrent = 0x10,
    kWatchDisplayFrozen = 0x100,
    kWatchDisplayListed = 0x200, // dumps, arrays with columns, disassembly, column results
    kWatchDisplayNamed = 0x8000, // the root is an identifier or a member access
};

enum WatchCapability : u32 {
    kWatchCanInteger = 1,
    kWatchCanHresult = 2,
    kWatchCanString = 4,
    kWatchCanDump = 8,
    kWatchCanMatrix = 16,
    kWatchCanLanes = 32,
};

enum WatchView : u16 {
    kWatchViewValue = 0,
    kWatchViewArray = 0x4000,
    kWatchViewPointerChain = 0x8000,
    kWatchViewNamedList = 0xC000,
    kWatchViewMask = 0xC000,
};

struct WatchResult {
    u32 kind;
    union {
        struct {
            u32 type_index; // 0x30 boolean, 0x70 character
            union {
                u64 bits;
                f64 floating;
                u8 byte;
            };
        } immediate;
        struct {
            u16 module_handle;
            u32 enum_type;
            u32 value;
            ModuleRecord* module;
        } enumerator;
        struct {
            ThreadRecord* thread;
            u16 offsets[4];
            u32 lane;
        } simd;
        struct {
            u64 address;
            u16 columns;
            u16 bytes;
            u32 dump_kind;
        } dump;
        struct {
            u16 module_handle;
            u16 view;
            u32 type_index;
            u64 address;
            u32 lane;
        } value;
        struct {
            u64 address;
            i64 length; // -1: up to the terminating NUL
            u8 narrow;  // 1: 8-bit characters, 0: 16-bit
        } string;
        struct {
            u64 address;
            u8 rows;
            u8 columns;
        } matrix;
        struct {
            const char* text; // in a text ring, or null
        } error;
        struct {
            u16 module_handle;
            u16 view;
            u32 type_index;
            u16 element_module_handle;
            u16 element_zero;
            u32 element_type;
            u64 element_size;
            u64 address;
        } columns;
        struct {
            u64 address;
            u16 bytes;
        } disassembly;
    };
    u32 column_count;
    u32 display_flags;
    u32 capability;
};
// A watch event carries the result in the bytes from its location field on.
static_assert(sizeof(WatchResult) <= 56, "a watch result fits in a watch event");

struct WatchExpression {
    WatchExpression* next; // first: the pool's free-list link
    WatchExpression* previous;
    char text[kWatchTextSize];
    ExprNode* tree;
    ExprNode* format;
    ExprNode* columns;
    u8 parsed;
    // Named-value list of the last result, owned by the watch.
    NamedValue* named_first;
    const char* named_description;
    u32 named_count;
    u8 frozen;
    u8 kept_valid;
    u32 kept_format_flags;
    ExprValue kept_value;
    u32 kept_capability;
    // A frozen dump, string, matrix or disassembly keeps the result it built, not only the value.
    WatchResult kept_result;
    u8 needs_evaluation;
    u64 user_value;
};

// One evaluation of an expression with its format; error texts are copied into `texts` (the ring of
// the thread that evaluates). A null watch (column evaluation) has no frozen state and no columns.
void watch_evaluate(EvalContext* context, ByteRing* texts, WatchExpression* watch, const ExprNode* expression,
                    const ExprNode* format, WatchResult* out);
// An error result whose text is a copy of the message in the ring (null for an empty message).
void watch_result_error_text(ByteRing* ring, const char* message, WatchResult* out);

// An integral count loaded by its type's width and signedness; false when it does not load as one.
bool watch_load_count(EvalContext* context, const ExprNode* node, i64* out);
// Hands the watch's named values to the pool's release list (the debug thread gives them back to
// the free list), and clears the watch's list.
void watch_release_named_values(NamedValuePool* pool, WatchExpression* watch);
// Gives the released named values back to the free list. Under the engine's watch lock, on the
// debug thread or while the target is stopped.
void watch_return_released_named_values(NamedValuePool* pool);
// Gives the watch's named values straight back to the free list and clears the watch's list (the
// debug thread, before it evaluates the watch again).
void watch_return_named_values(NamedValuePool* pool, WatchExpression* watch);
