// Previews decoded from their tokens, and the texts of the special records of the value views.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "expr/value_record.h"
#include "ui/watch/value_text.h"

namespace {

// Builds a token stream the way the serializer writes one.
struct Tokens {
    // The bytes in the order the decoder reads them; each builder method appends its bytes and
    // returns the builder, so calls chain.
    std::vector<u8> bytes;
    Tokens& token(u8 t) {
        bytes.push_back(t);
        return *this;
    }
    // Lengths and type codes are written low byte first: 0x0102 becomes 02 01.
    Tokens& u16v(u16 v) {
        bytes.push_back(static_cast<u8>(v));
        bytes.push_back(static_cast<u8>(v >> 8));
        return *this;
    }
    // A text token is its tag, a 16-bit length that counts the closing NUL, then the bytes with
    // that NUL: "a" gives the length 2 and then 'a', 0.
    Tokens& text(u8 t, const char* s) {
        token(t);
        u16 n = static_cast<u16>(strlen(s) + 1);
        u16v(n);
        bytes.insert(bytes.end(), s, s + n);
        return *this;
    }
    // A basic value is the tag, a 16-bit type code, one size byte, then the low `size` bytes of
    // the value, least significant first: basic(0x74, 4, 5) ends in 05 00 00 00.
    Tokens& basic(u16 type, u8 size, u64 value) {
        token(kPreviewBasic);
        u16v(type);
        bytes.push_back(size);
        for (u8 i = 0; i < size; i++) bytes.push_back(static_cast<u8>(value >> (8 * i)));
        return *this;
    }
    // A pointer token carries no size byte; eight value bytes always follow the tag.
    Tokens& pointer(u64 value) {
        token(kPreviewPointer);
        for (int i = 0; i < 8; i++) bytes.push_back(static_cast<u8>(value >> (8 * i)));
        return *this;
    }
};

// Takes the float's bit pattern so that basic() can write it as an integer: 1.5f gives 0x3FC00000.
u64 FloatBits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

std::string Decode(const Tokens& t, u32 flags, u8 window_hex, u64 capacity = 4096, u64* length = nullptr) {
    // One byte past the capacity is filled with '#', so text written past the builder's area, or a
    // missing closing NUL, shows up in the result rather than ending cleanly.
    std::vector<char> text(capacity + 1, '#');
    TextBuilder b = TextBuilderOn(text.data(), capacity);
    DecodePreviewTokens(&b, t.bytes.data(), t.bytes.size(), flags, window_hex);
    if (length) *length = b.length;
    // A zero length means nothing was written, not even a NUL, so the buffer is not read as a
    // string.
    if (b.length == 0) return "";
    EXPECT_EQ(text[b.length - 1], 0) << "the closing NUL counts in the length";
    // Reads up to the first NUL; the check above ties that NUL to the last byte the builder
    // counted.
    return std::string(text.data());
}

TEST(PreviewText, TokensAsText) {
    Tokens two_ints;
    two_ints.token(kPreviewOpenBrace).text(kPreviewMember, "a").basic(0x74, 4, 5).token(kPreviewMemberSeparator)
        .text(kPreviewMember, "b").basic(0x74, 4, 0xFFFFFFFF).token(kPreviewCloseBrace).token(kPreviewEnd);
    // Type 0x74 with four bytes of 0xFFFFFFFF reads as signed in decimal, giving -1; window_hex 1
    // switches to hex, kFormatHexUpper only changes the case of the digits, and kFormatDecimal in
    // the flags overrides the window's hex.
    EXPECT_EQ(Decode(two_ints, 0, 0), "{a=5 b=-1}");
    EXPECT_EQ(Decode(two_ints, 0, 1), "{a=0x5 b=0xffffffff}");
    EXPECT_EQ(Decode(two_ints, kFormatHexUpper, 1), "{a=0x5 b=0xFFFFFFFF}");
    EXPECT_EQ(Decode(two_ints, kFormatDecimal, 1), "{a=5 b=-1}");

    Tokens one_float;
    one_float.token(kPreviewOpenBrace).text(kPreviewMember, "f").basic(0x40, 4, FloatBits(1.5f)).token(kPreviewCloseBrace)
        .token(kPreviewEnd);
    // A float value prints in decimal even when the window asks for hex.
    EXPECT_EQ(Decode(one_float, 0, 1), "{f=1.5}");

    Tokens array;
    array.token(kPreviewOpenBrace);
    for (u32 i = 0; i < 4; i++) {
        if (i) array.token(kPreviewElementSeparator);
        array.basic(0x74, 4, i);
    }
    // kPreviewMore writes "..." straight after the last element, before the closing brace.
    array.token(kPreviewMore).token(kPreviewCloseBrace).token(kPreviewEnd);
    EXPECT_EQ(Decode(array, 0, 0), "{0,1,2,3...}");

    Tokens enumerator;
    enumerator.text(kPreviewEnumerator, "Red").token(kPreviewOpenParen).basic(0x74, 4, 2).token(kPreviewCloseParen)
        .token(kPreviewEnd);
    EXPECT_EQ(Decode(enumerator, 0, 0), "Red(2)");

    Tokens pointer;
    pointer.pointer(0x1000).token(kPreviewOpenBrace).text(kPreviewMember, "x").basic(0x74, 4, 1).token(kPreviewCloseBrace)
        .token(kPreviewEnd);
    // The pointer is written as sixteen zero-padded hex digits with no prefix, and the braces
    // follow it with no space.
    EXPECT_EQ(Decode(pointer, 0, 0), "0000000000001000{x=1}");

    Tokens string;
    string.text(kPreviewString, "hello").token(kPreviewEnd);
    EXPECT_EQ(Decode(string, 0, 0), "\"hello\"");

    Tokens singles;
    singles.token(kPreviewUnreadable).token(kPreviewMore).token(kPreviewElementSeparator).token(kPreviewOpenParen)
        .token(kPreviewCloseParen).token(99).token(kPreviewEnd).token(kPreviewOpenBrace);
    EXPECT_EQ(Decode(singles, 0, 0), "???...,()");
}

TEST(PreviewText, EmptyBlockWritesNothing) {
    Tokens none;
    // Starts non-zero so that the zero checked below proves the builder's length was written back.
    u64 length = 7;
    EXPECT_EQ(Decode(none, 0, 0, 64, &length), "");
    EXPECT_EQ(length, 0u);
}

TEST(PreviewText, LongPreviewStopsAtTheFirstTokenPastTheLimit) {
    Tokens t;
    std::string piece(100, 's');
    // Each 100-letter piece decodes to 102 characters, the two quotes included.
    for (int i = 0; i < 20; i++) t.text(kPreviewString, piece.c_str());
    t.token(kPreviewEnd);
    std::string text = Decode(t, 0, 0);
    // Eleven strings of 102 bytes pass 1024; the next token is not read.
    EXPECT_EQ(text.size(), 11u * 102u);
}

TEST(PreviewText, TextsGoInWholeOrNotAtAll) {
    Tokens t;
    t.token(kPreviewOpenBrace).text(kPreviewString, "abcdefghij").token(kPreviewCloseBrace).token(kPreviewEnd);
    // Room for "{" and "}" and the NUL, not for the 12-byte string.
    EXPECT_EQ(Decode(t, 0, 0, 8), "{}");
    // With a capacity of 2 only "{" and its NUL fit; the closing brace would need a third byte, so
    // it is left out as well.
    EXPECT_EQ(Decode(t, 0, 0, 2), "{");
}

TEST(PreviewText, DamagedTokensStopAtTheEnd) {
    Tokens t;
    // The member claims 200 bytes but only one follows, so decoding stops without reading past the
    // block, keeping the "{" already written.
    t.token(kPreviewOpenBrace).token(kPreviewMember).u16v(200).token('a');
    EXPECT_EQ(Decode(t, 0, 0), "{");
    Tokens short_value;
    // The size byte says four value bytes but only one follows, so this value is dropped and
    // decoding stops.
    short_value.token(kPreviewOpenBrace).token(kPreviewBasic).u16v(0x74).token(4).token(1);
    EXPECT_EQ(Decode(short_value, 0, 0), "{");
    // A basic value shorter than its type is read as zero-padded.
    Tokens narrow;
    // Size 1 with type 0x77 stores only 0x41; the upper bytes read as zero, so the decimal text is
    // 65.
    narrow.basic(0x77, 1, 0x41).token(kPreviewEnd);
    EXPECT_EQ(Decode(narrow, 0, 0), "65");
}

// A special record's payload.
struct Payload {
    // A special record's fields in the order the reader takes them, each written low byte first.
    std::vector<u8> bytes;
    Payload& u16v(u16 v) {
        for (int i = 0; i < 2; i++) bytes.push_back(static_cast<u8>(v >> (8 * i)));
        return *this;
    }
    Payload& u64v(u64 v) {
        for (int i = 0; i < 8; i++) bytes.push_back(static_cast<u8>(v >> (8 * i)));
        return *this;
    }
    // A text reference is the string's address and then its length, both 64-bit, so the reader
    // reads from the string itself; the literals used here outlive every call.
    Payload& ref(const char* s) { return u64v(reinterpret_cast<u64>(s)).u64v(strlen(s)); }
    // A value is a 16-bit type, a 16-bit size and then that many bytes of the value.
    Payload& value(u16 type, u16 size, u64 v) {
        u16v(type).u16v(size);
        for (u16 i = 0; i < size; i++) bytes.push_back(static_cast<u8>(v >> (8 * i)));
        return *this;
    }
};

// What FormatSpecialValue returned, the value text it wrote and the text its type span points at
// afterwards.
struct SpecialText {
    bool handled;
    std::string value;
    std::string type;
};

SpecialText Special(const Payload& p, u32 kind, u32 flags, u32 extra, u64 capacity = 512) {
    // The result is cut at b.length, so the value text needs no NUL of its own.
    std::vector<char> text(capacity);
    TextBuilder b = TextBuilderOn(text.data(), capacity);
    ValueRecordReader reader = ValueRecordReaderOn(p.bytes.data(), p.bytes.size());
    // Starts as "x" so each case shows what the call did to it: handled kinds set it, unhandled
    // kinds leave it empty.
    TextSpan type{"x", 1};
    bool handled = FormatSpecialValue(nullptr, &reader, kind, flags, extra, &b, &type);
    return SpecialText{handled, std::string(text.data(), b.length), std::string(type.text, type.length)};
}

TEST(SpecialValueText, ScalarsEnumeratorsAndViews) {
    Payload scalar;
    scalar.ref("int").value(0x74, 4, 42);
    // The format comes in the extra argument here: kFormatHex there turns 42 into "0x2a".
    SpecialText t = Special(scalar, kSpecialScalar, 0, kFormatHex);
    EXPECT_TRUE(t.handled);
    EXPECT_EQ(t.value, "0x2a");
    EXPECT_EQ(t.type, "int");

    Payload real;
    real.ref("float").value(0x40, 4, FloatBits(2.5f));
    EXPECT_EQ(Special(real, kSpecialScalar, 0, kFormatHex).value, "2.5");
    // Hex in the extra argument leaves a float in decimal, but kFormatHex in the flags prints it
    // as a hex float: 2.5 is 1.25 × 2¹, written 0x1.4p+1.
    EXPECT_EQ(Special(real, kSpecialScalar, kFormatHex, 0).value, "0x1.4p+1");

    // kVrecFlagUnreadable in the flags replaces the whole value text.
    EXPECT_EQ(Special(scalar, kSpecialScalar, kVrecFlagUnreadable, 0).value, kUnreadableValueText);

    Payload enumerator;
    enumerator.ref("Colour").ref("Green").value(0x74, 4, 1);
    // The enumerator record holds the type name, then the enumerator's name, then its value; the
    // value goes in parentheses after the name.
    t = Special(enumerator, kSpecialEnumerator, 0, 0);
    EXPECT_EQ(t.value, "Green (1)");
    EXPECT_EQ(t.type, "Colour");
    EXPECT_EQ(Special(enumerator, kSpecialEnumerator, 0, kFormatHex).value, "Green (0x1)");
    EXPECT_EQ(Special(enumerator, kSpecialEnumerator, kVrecFlagUnreadable, 0).value, kUnreadableValueText);

    Payload none;
    struct {
        u32 kind;
        const char* type;
    } views[] = {{kSpecialMemoryDump, "memory watch"}, {kSpecialString, "string view"},
                 {kSpecialDisassembly, "disassembly"}, {kSpecialMatrix, "matrix"}, {kSpecialColumns, "{ }"}};
    // Every view kind reads nothing from the payload, gives an empty value and sets a fixed type
    // text.
    for (const auto& v : views) {
        t = Special(none, v.kind, 0, 0);
        EXPECT_TRUE(t.handled);
        EXPECT_EQ(t.value, "");
        EXPECT_EQ(t.type, v.type);
    }
    EXPECT_EQ(Special(none, kSpecialMemoryDump, kVrecFlagUnreadable, 0).value, kUnreadableValueText);
    // The unreadable text goes in only when it fits whole.
    EXPECT_EQ(Special(none, kSpecialMemoryDump, kVrecFlagUnreadable, 0, 20).value, "");

    // These kinds match none of the kinds above: each returns false and leaves the type empty.
    for (u32 kind : {0x1001u, 0x1008u, 0x200Au, 0x74u}) {
        t = Special(none, kind, 0, 0);
        EXPECT_FALSE(t.handled) << kind;
        EXPECT_EQ(t.type, "");
    }
}

}  // namespace
