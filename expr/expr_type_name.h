#pragma once
// Type names inside casts and sizeof: their syntax, the type they name, and the cast names.
#include "expr/expr_parser.h"

// CodeView basic types that type names produce.
enum ExprBasicType : u32 {
    kExprTypeVoid = 0x03,
    kExprTypeHresult = 0x08,
    kExprTypeChar = 0x10,     // signed char
    kExprTypeShort = 0x11,
    kExprTypeLong = 0x12,
    kExprTypeQuad = 0x13,
    kExprTypeUChar = 0x20,
    kExprTypeUShort = 0x21,
    kExprTypeULong = 0x22,
    kExprTypeUQuad = 0x23,
    kExprTypeBool08 = 0x30,
    kExprTypeReal32 = 0x40,
    kExprTypeReal64 = 0x41,
    kExprTypeInt1 = 0x68,
    kExprTypeUInt1 = 0x69,
    kExprTypeRChar = 0x70,    // plain char
    kExprTypeWChar = 0x71,
    kExprTypeInt2 = 0x72,
    kExprTypeUInt2 = 0x73,
    kExprTypeInt4 = 0x74,
    kExprTypeUInt4 = 0x75,
    kExprTypeInt8 = 0x76,
    kExprTypeUInt8 = 0x77,
};

// Syntax of a type name after "(", on the parser's tokens, through the closing ")". Each sets the
// parser's error flag when the text does not fit.
bool expr_parse_type_check(ExprParser* parser);
bool expr_parse_const(ExprParser* parser);
void expr_skip_consts(ExprParser* parser);
bool expr_parse_type_specifier(ExprParser* parser);
void expr_skip_type_keywords(ExprParser* parser);
void expr_parse_pointer_declarator(ExprParser* parser);

// Reads the type named by the text after "(" up to the ")": false when the combination names no type.
bool expr_parse_type_name(const char* text, ExprTypeRef* out_type, u32* out_pointer_depth);

// The identifier is one of the names that make a parenthesised single identifier a cast.
bool expr_is_cast_name(const char* text, u64 length);
