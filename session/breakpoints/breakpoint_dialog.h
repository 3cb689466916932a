#pragma once
// The edit buffers of the breakpoint dialogs: filled from the breakpoint being edited (or cleared for
// a new one), edited by the dialogs, read back when the user confirms.
#include "foundation/types.h"

constexpr u32 kBreakpointDialogTextSize = 256;
constexpr u32 kBreakpointDialogExpressionSize = 512;
constexpr u32 kBreakpointDialogOverloadTextSize = 256;
constexpr i32 kBreakpointDialogMaxOverloads = 64;

// One overload offered by the function dialog.
struct BreakpointDialogOverload {
    u32 key;                                       // the overload key (argument-list type index)
    char text[kBreakpointDialogOverloadTextSize];  // "<return type> <name>(<arguments>)"
};

struct BreakpointDialogBuffers {
    char function[kBreakpointDialogTextSize];      // function name
    char condition[kBreakpointDialogTextSize];
    i32 line;
    u64 address;
    char expression[kBreakpointDialogExpressionSize];  // processor breakpoint's address expression
    u32 size;                                      // 1, 2, 4 or 8
    u32 access;                                    // ProcessorAccessKind
    BreakpointDialogOverload overloads[kBreakpointDialogMaxOverloads];
    i32 overload_count;
    u8 overload_checked[kBreakpointDialogMaxOverloads];
    u8 show_overloads;
    // The dialog a window asked to open ("###wndfnbp", "###wndslbp", "###wndadbp" or "###wndprbp" for
    // BreakpointKind 0 to 3, stored as kind + 1; 0 none). The dialogs open their popup in their own
    // place in the ID stack and clear it.
    u32 open_request;
    // Why the last OK did nothing, shown in the dialog until it closes; null when it did not refuse.
    const char* refusal;
    u8 refocus;  // a refused OK gives the keyboard back to the dialog's first field in the next frame
};

// The size a new processor breakpoint starts with when the last one chosen is not valid.
constexpr u32 kBreakpointDialogDefaultSize = 4;
