#pragma once
// Type names inside casts and sizeof: their syntax, the type they name, and the cast names.
#include "expr/basic_types.h"
#include "expr/expr_parser.h"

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
