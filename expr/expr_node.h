#pragma once
// Expression trees: fixed-size nodes taken from one pool with an intrusive free list.
#include "foundation/record_pool.h"
#include "foundation/types.h"

enum ExprNodeKind : u32 {
    kExprFramePrefix = 1,
    kExprBinary = 2,
    kExprUnary = 3,
    kExprSizeofType = 4,
    kExprSizeofExpr = 5,
    kExprCast = 6,
    kExprIndex = 7,
    kExprIdentifier = 8,
    kExprGroup = 9,
    kExprInteger = 10,
    kExprCharacter = 11,
    kExprFloat = 12,
    kExprMember = 13,
    kExprFormat = 14,
    kExprColumn = 15,
};

// The frame number of "{*}": every frame.
constexpr u64 kExprEveryFrame = 999999;

// A type named in a cast or sizeof: a CodeView basic type, or the PDB name hash of a user type name.
// The name's text is kept too (it points into the expression text): the hash folds case and long names
// collide, so a lookup compares the name itself.
struct ExprTypeRef {
    u32 basic_type; // below 0x1000, or 0 for a user type name
    u32 name_hash;  // PDB name hash of the user type name, or 0
    const char* name;
    u64 name_length;
};

struct ExprNode;

struct ExprFramePrefixFields { u64 frame; ExprNode* expression; };
struct ExprBinaryFields { ExprNode* left; u32 op; ExprNode* right; };
struct ExprUnaryFields { u32 op; ExprNode* operand; };
// Sizeof of a type (no operand) and cast. lone_name (sizeof only): the parenthesis held one
// identifier and nothing else, which names a variable where no type has that name.
struct ExprTypeFields { ExprTypeRef type; u32 pointer_depth; ExprNode* operand; u8 lone_name; };
struct ExprOperandFields { ExprNode* operand; }; // sizeof of an expression, group
struct ExprIndexFields { ExprNode* base; ExprNode* index; };
struct ExprIdentifierFields {
    const char* text; // into the expression text, not copied
    u64 length;
    u32 hash;
    u64 lookup_cache[3]; // written by name resolution; zero when parsed
};
struct ExprIntegerFields { u32 type; u64 value; };
struct ExprCharacterFields { u8 value; };
struct ExprFloatFields {
    u32 type;
    union { f32 f32_value; f64 f64_value; };
};
struct ExprMemberFields { u32 op; ExprNode* base; const char* name; u64 name_length; };
struct ExprFormatFields {
    u32 flags;
    ExprNode* count; // count or end expression, or null
    u32 columns;
    u32 rows;        // rows of a matrix, or the count of a memory dump
    u32 dump_kind;
    u32 lane;
};
struct ExprColumnFields {
    const char* label; // into the expression text
    u64 label_length;
    ExprNode* expression;
    ExprNode* format; // or null
    ExprNode* next;   // or null
};
// Children still to be returned, kept in a node that is already back on the free list.
struct ExprPendingFields { ExprNode* children[3]; ExprNode* next_pending; };

struct ExprNode {
    union {
        ExprNode* next_free; // while the node is on the pool's free list
        u32 kind;            // while it is in use
    };
    union {
        ExprFramePrefixFields frame;
        ExprBinaryFields binary;
        ExprUnaryFields unary;
        ExprTypeFields type; // sizeof of a type, cast
        ExprOperandFields sizeof_expr;
        ExprIndexFields index;
        ExprIdentifierFields identifier;
        ExprOperandFields group;
        ExprIntegerFields integer;
        ExprCharacterFields character;
        ExprFloatFields floating;
        ExprMemberFields member;
        ExprFormatFields format;
        ExprColumnFields column;
        ExprPendingFields pending; // only inside expr_free_tree
    };
};

constexpr u32 kExprPoolNodeCount = 8192;

// The pool of expression nodes (free ones link through next_free). The engine state reserves one per
// debugging run; tests give theirs a block of their own.
using ExprNodePool = RecordPool;

// Sets the pool over `count` nodes of a caller-owned block.
void expr_pool_init(ExprNodePool* pool, ExprNode* nodes, u32 count);
// Reserves `count` nodes of the pool's own, committed as nodes are first taken; false when refused.
bool expr_pool_reserve(ExprNodePool* pool, u32 count);
// A zeroed node of the given kind, or null when the pool is empty.
ExprNode* expr_node_take(ExprNodePool* pool, u32 kind);
// Returns a node and, first, its children; null is allowed.
void expr_free_tree(ExprNodePool* pool, ExprNode* node);
