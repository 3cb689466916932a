#pragma once
// C declarations of CodeView types, built inside out in one text buffer per thread: each step
// appends its text and returns where it lies, and the next step copies the pieces it needs around
// its own part.
#include "foundation/types.h"
#include "symbols/symbol_tables.h"

constexpr u32 kTypeNameBufferSize = 2048;
// Arguments formatted per argument list; later ones are left out of the text.
constexpr u32 kTypeNameMaxArguments = 1024;
// Nesting of type records followed; deeper (or cyclic, in damaged data) types give empty pieces.
constexpr i32 kTypeNameMaxDepth = 64;

// Contexts passed down: they decide whether a declarator needs parentheses.
constexpr i32 kTypeNameContextPointee = 0;
constexpr i32 kTypeNameContextElement = 1;
constexpr i32 kTypeNameContextReturn = 2;
constexpr i32 kTypeNameContextTop = 3;

// A run of bytes in the buffer's text; length 0 is empty.
struct TypeNamePiece {
    u32 start;
    u32 length;
};

struct TypeNameBuffer {
    char text[kTypeNameBufferSize];
    u32 length; // bytes in use; at most capacity - 1, so the NUL always fits
    const TpiView* view;
    i32 depth; // records being formatted, for the nesting bound
    // Where the pieces are built: text, or a larger scratch block when text was too small.
    char* out;
    u32 capacity;
    u8 overflowed; // an append did not fit: the pieces no longer hold the whole declaration
};

// The intermediate pieces of a declaration take several times its length; one that did not fit the
// buffer is built again in a scratch block of this size and then cut to the buffer.
constexpr u32 kTypeNameScratchSize = 64 * 1024;

// The calling thread's buffer.
TypeNameBuffer* typename_thread_buffer();
// Empties the buffer for the types of view.
void typename_reset(TypeNameBuffer* buffer, const TpiView* view);
// Stores the NUL after the buffer's text and returns the piece's text.
const char* typename_finish(TypeNameBuffer* buffer, TypeNamePiece piece);

TypeNamePiece typename_format(TypeNameBuffer* buffer, u32 type_index, TypeNamePiece suffix, i32 context);
// pointer: an LF_POINTER record at its length.
TypeNamePiece typename_pointer(TypeNameBuffer* buffer, const u8* pointer, TypeNamePiece suffix);

// The declaration of a type in the calling thread's buffer; valid until the thread formats again.
// A text longer than the buffer is cut to its first bytes followed by "...", never inside a UTF-8
// sequence.
const char* cv_type_name_text(const TpiView* view, u32 type_index);
