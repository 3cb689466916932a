#include <gtest/gtest.h>

#include <string>

#include "expr/expr_token.h"
#include "expr_test_helpers.h"
#include "foundation/fnv1a.h"

namespace {

struct TokenCase {
    const char* text;
    const char* tokens; // token_string of each token up to the end, separated by spaces
};

// Each expected row is worked out from the tokenizer's rules: longest operator match, identifier and
// number forms, digit separators, character escapes; "@n" is the cursor after the token.
const TokenCase kTokenCases[] = {
    // identifiers
    {"a::b", "id(a::b)@4"},
    {"a::", "id(a)@1 :@2 :@3"},
    {"a::b::c", "id(a::b::c)@7"},
    {"a:::b", "id(a)@1 :@2 :@3 :@4 id(b)@5"},
    {"$err", "id($err)@4"},
    {"a$b", "id(a)@1 id($b)@3"},
    {"_x9 A", "id(_x9)@3 id(A)@5"},
    // decimal, separators, wrap
    {"1_000", "int(1000)@5"},
    {"1'000", "int(1000)@5"},
    {"1`000", "int(1000)@5"},
    {"1__0", "int(1)@1 id(__0)@4"},
    {"10u", "int(10)@2 id(u)@3"},
    {"0", "int(0)@1"},
    {"18446744073709551615", "int(18446744073709551615)@20"},
    {"18446744073709551617", "int(1)!@20"},
    // hexadecimal and binary
    {"0x1F", "int(31)@4"},
    {"0X1_f", "int(31)@5"},
    {"0x", "int(0)@2"},
    {"0xg", "int(0)@2 id(g)@3"},
    {"0xFFFFFFFFFFFFFFFF1", "int(18446744073709551601)!@19"},
    {"0b101", "int(5)@5"},
    {"0B1_1", "int(3)@5"},
    {"0b2", "int(0)@2 int(2)@3"},
    // octal, and the decimal floating literals that start with 0
    {"017", "int(15)@3"},
    {"09", "f64(9)@2"},
    {"0778", "f64(778)@4"},
    {"017.5", "f64(17.5)@5"},
    {"08.5", "f64(8.5)@4"},
    {"0.25", "f64(0.25)@4"},
    {"0e0", "f64(0)@3"},
    // floating literals
    {"1.5f", "f32(1.5)@4"},
    {"1.5", "f64(1.5)@3"},
    {"1.5L", "f64(1.5)@4"},
    {"1e5", "f64(100000)@3"},
    {"2.5E-3F", "f32(0.0025)@7"},
    {"1_0.2_5e1_0", "f64(1.025e+11)@11"},
    {"1.", "f64(1)@2"},
    {".5", "f64(0.5)@2"},
    {"1f", "int(1)@1 id(f)@2"},
    {"1e", "exp(1e)@2"},
    {"1e+", "exp(1e+)@3"},
    {"1e+x", "exp(1e+x)@4"},
    {"1.5.3", "f64(1.5)@3 f64(0.3)@5"},
    {"1e999", "f64(inf)@5"},   // beyond the range: what the C library's conversion gives
    {"1e39f", "f32(inf)@5"},
    {"1e-999", "f64(0)@6"},
    // character constants
    {"'a'", "chr(97)@3"},
    {"'ab'", "int(24930)@4"},
    {"'abcdefgh'", "int(7017280452245743464)@10"},
    {"'\xff\x01'", "int(18446744073709551361)@4"},
    {"'\xe9'", "chr(233)@3"},
    {"'\\\"' '\\'' '\\\\' '\\?' '\\0' '\\a' '\\b' '\\f' '\\n' '\\r' '\\t' '\\v'",
     "chr(34)@4 chr(39)@9 chr(92)@14 chr(63)@19 chr(0)@24 chr(7)@29 chr(8)@34 chr(12)@39 chr(10)@44 "
     "chr(13)@49 chr(9)@54 chr(11)@59"},
    {"'\\x41'", "err@6"},
    {"'\\101' x", "err@6 id(x)@8"},
    {"''", "err@2"},
    {"'abcdefghi'", "err@11"},
    {"'a", "err@2"},
    {"'\\", "err@2"},
    // operators, longest match first
    {"[ ] ( ) { } . -> * + - ~ ! / % << >> < <= > >= == != ^ | || & && ? : ; , @",
     "[@1 ]@3 (@5 )@7 {@9 }@11 .@13 ->@16 *@18 +@20 -@22 ~@24 !@26 /@28 %@30 <<@33 >>@36 <@38 <=@41 "
     ">@43 >=@46 ==@49 !=@52 ^@54 |@56 ||@59 &@61 &&@64 ?@66 :@68 ;@70 ,@72 @@74"},
    {"a->b!=c<<=d||e&&f", "id(a)@1 ->@3 id(b)@4 !=@6 id(c)@7 <<@9 err@10 id(d)@11 ||@13 id(e)@14 &&@16 id(f)@17"},
    {"a.b .5", "id(a)@1 .@2 id(b)@3 f64(0.5)@6"},
    // characters outside the language
    {"=", "err@1"},
    {"a = b", "id(a)@1 err@3 id(b)@5"},
    {"#\"\\`", "err(#)@1 err(\")@2 err(\\)@3 err(`)@4"},
    {"\x80z", "err(\x80)@1 id(z)@2"},
    {"\x01\x7f", "err(\x01)@1 err(\x7f)@2"},
    // blanks
    {"\t\n\v\f\r a", "id(a)@7"},
    {"", ""},
};

TEST(Tokenizer, Table) {
    for (const TokenCase& c : kTokenCases) EXPECT_EQ(tokenize(c.text), c.tokens) << "text: " << c.text;
}

TEST(Tokenizer, EndStaysOnTheNul) {
    const char* text = "x  ";
    const char* cursor = text;
    EXPECT_EQ(expr_next_token(&cursor).kind, kTokIdentifier);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(expr_next_token(&cursor).kind, kTokEnd);
        EXPECT_EQ(cursor, text + 3);
    }
}

TEST(Tokenizer, IdentifierHashCoversColons) {
    const char* text = "a::b+a";
    const char* cursor = text;
    ExprToken t = expr_next_token(&cursor);
    EXPECT_EQ(t.hash, fnv1a_str("a::b"));
    EXPECT_EQ(t.text, text);
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.hash, 0u); // only identifiers carry a hash
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.hash, 0xE40C292Cu); // FNV-1a 32 of "a"
}

TEST(Tokenizer, LongLiteralsStayInBounds) {
    // An identifier of any length is one token.
    std::string id(100000, 'q');
    const char* cursor = id.c_str();
    ExprToken t = expr_next_token(&cursor);
    EXPECT_EQ(t.kind, kTokIdentifier);
    EXPECT_EQ(t.length, id.size());

    // A floating literal of 511 characters converts; with separators it may be longer.
    std::string f = "1." + std::string(509, '0');
    ASSERT_EQ(f.size(), 511u);
    cursor = f.c_str();
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.kind, kTokFloat);
    EXPECT_EQ(t.f64_value, 1.0);
    EXPECT_EQ(cursor, f.c_str() + f.size());
    std::string separated = "1.";
    for (int i = 0; i < 254; i++) separated += "0_";
    separated += "25";
    cursor = separated.c_str();
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.kind, kTokFloat);
    EXPECT_EQ(t.f64_value, 1.0);

    // One more character does not fit the conversion buffer: an error token, and the literal is skipped.
    std::string g = f + "0";
    cursor = g.c_str();
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.kind, kTokError);
    EXPECT_EQ(cursor, g.c_str() + g.size());

    // An integer of a thousand digits wraps and says so.
    std::string n(1000, '9');
    cursor = n.c_str();
    t = expr_next_token(&cursor);
    EXPECT_EQ(t.kind, kTokInteger);
    EXPECT_EQ(t.wrapped, 1);
    EXPECT_EQ(cursor, n.c_str() + n.size());
}

} // namespace
