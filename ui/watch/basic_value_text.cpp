// Values of CodeView basic types as text: decimal, hexadecimal in either case or binary by the
// format flags, with the limits of each type named.
#include <float.h>
#include <stdio.h>
#include <string.h>

#include "expr/eval_value.h"
#include "ui/watch/value_text.h"

namespace {

// OR-ed with a basic type code to make the pointer type codes tested by the pointer helpers and
// BasicTypeSize.
constexpr u32 kCvPointer64 = 0x600;  // the pointer mode of a 64-bit pointer to the basic type in the low byte

enum Radix { kRadixDecimal, kRadixHexLower, kRadixHexUpper, kRadixBinary };

// When several radix flags are set, binary wins over lower-case hex, and lower-case hex wins over
// upper-case hex; no flag gives decimal.
Radix RadixOf(u32 flags) {
    if (flags & kFormatBinary) return kRadixBinary;
    if (flags & kFormatHex) return kRadixHexLower;
    if (flags & kFormatHexUpper) return kRadixHexUpper;
    return kRadixDecimal;
}

// An integer type: its size, signedness and the names of its limits (null when it has none).
struct IntegerType {
    // Number of bytes read from the value; it also picks the printf length modifier in
    // FormatIntegerNumber.
    u32 size;
    bool is_signed;
    // Unsigned types never carry a minimum name, and the one-byte types carry neither name, so
    // their limits print as plain numbers.
    const char* min_name;
    const char* max_name;
};

// Fills *out and returns true only for the integer codes listed; any other code returns false and
// leaves *out untouched, so FormatBasicInto goes on to its own switch.
bool IntegerTypeOf(u32 type, IntegerType* out) {
    switch (type) {
    case kCvShort: case kCvInt2: *out = {2, true, "SHRT_MIN", "SHRT_MAX"}; return true;
    case kCvLong: *out = {4, true, "LONG_MIN", "LONG_MAX"}; return true;
    case kCvInt4: *out = {4, true, "INT_MIN", "INT_MAX"}; return true;
    case kCvQuad: case kCvInt8: *out = {8, true, "LLONG_MIN", "LLONG_MAX"}; return true;
    case kCvUChar: case kCvUInt1: *out = {1, false, nullptr, nullptr}; return true;
    case kCvInt1: *out = {1, true, nullptr, nullptr}; return true;
    case kCvUShort: case kCvUInt2: *out = {2, false, nullptr, "USHRT_MAX"}; return true;
    case kCvULong: *out = {4, false, nullptr, "ULONG_MAX"}; return true;
    case kCvUInt4: *out = {4, false, nullptr, "UINT_MAX"}; return true;
    case kCvUQuad: case kCvUInt8: *out = {8, false, nullptr, "ULLONG_MAX"}; return true;
    default: return false;
    }
}

// Puts size bytes, least significant first, into the low end of a u64: bytes 34 12 with size 2
// give 0x1234. Higher bits stay zero, so a signed value is not sign-extended here.
u64 LoadLittleEndian(const u8* bytes, u32 size) {
    u64 v = 0;
    for (u32 i = 0; i < size; i++) v |= static_cast<u64>(bytes[i]) << (8 * i);
    return v;
}

// The number alone, in the type's own printf conversions.
i32 FormatIntegerNumber(char* out, u64 capacity, const IntegerType& t, u64 v, Radix radix) {
    // The casts narrow v back to the type's width. A signed cast restores the sign, so v = 0xFF
    // with size 1 signed prints -1. Hex always takes the unsigned cast, so that value prints as
    // 0xff. Any size other than 1, 2 or 4 takes the 64-bit default.
    switch (t.size) {
    case 1:
        if (radix == kRadixHexLower) return FormatBounded(out, capacity, "0x%hhx", static_cast<unsigned char>(v));
        if (radix == kRadixHexUpper) return FormatBounded(out, capacity, "0x%hhX", static_cast<unsigned char>(v));
        if (t.is_signed) return FormatBounded(out, capacity, "%hhd", static_cast<signed char>(v));
        return FormatBounded(out, capacity, "%hhu", static_cast<unsigned char>(v));
    case 2:
        if (radix == kRadixHexLower) return FormatBounded(out, capacity, "0x%hx", static_cast<unsigned short>(v));
        if (radix == kRadixHexUpper) return FormatBounded(out, capacity, "0x%hX", static_cast<unsigned short>(v));
        if (t.is_signed) return FormatBounded(out, capacity, "%hd", static_cast<short>(v));
        return FormatBounded(out, capacity, "%hu", static_cast<unsigned short>(v));
    case 4:
        if (radix == kRadixHexLower) return FormatBounded(out, capacity, "0x%x", static_cast<unsigned>(v));
        if (radix == kRadixHexUpper) return FormatBounded(out, capacity, "0x%X", static_cast<unsigned>(v));
        if (t.is_signed) return FormatBounded(out, capacity, "%d", static_cast<int>(v));
        return FormatBounded(out, capacity, "%u", static_cast<unsigned>(v));
    default:
        if (radix == kRadixHexLower) return FormatBounded(out, capacity, "0x%llx", static_cast<unsigned long long>(v));
        if (radix == kRadixHexUpper) return FormatBounded(out, capacity, "0x%llX", static_cast<unsigned long long>(v));
        if (t.is_signed) return FormatBounded(out, capacity, "%lld", static_cast<long long>(v));
        return FormatBounded(out, capacity, "%llu", static_cast<unsigned long long>(v));
    }
}

// "NAME (number)" when a limit name applies, else the number.
i32 WrapLimitName(char* out, u64 capacity, const char* name, const char* number) {
    // A null name passes the number through unchanged.
    if (!name) return FormatBounded(out, capacity, "%s", number);
    return FormatBounded(out, capacity, "%s (%s)", name, number);
}

i32 FormatInteger(char* out, u64 capacity, const IntegerType& t, const u8* bytes, Radix radix) {
    // Binary prints the raw bytes and skips the limit names.
    if (radix == kRadixBinary) return FormatBinaryBytes(out, capacity, bytes, t.size);
    u64 v = LoadLittleEndian(bytes, t.size);
    // mask has the type's bits set, so size 2 gives 0xFFFF. Size 8 is handled on its own because
    // shifting 1ull by 64 is undefined.
    u64 mask = t.size == 8 ? ~0ull : (1ull << (8 * t.size)) - 1;
    // sign is the top bit of the width, the pattern of a signed minimum: size 2 gives 0x8000,
    // which matches SHRT_MIN.
    u64 sign = 1ull << (8 * t.size - 1);
    // The limits are exact bit patterns of the type's width.
    const char* name = nullptr;
    // v holds the bytes without sign extension, so SHRT_MAX is 0x7FFF, which is mask >> 1, and an
    // unsigned maximum has every bit set. A u16 of 0xFFFF becomes "USHRT_MAX (65535)".
    if (t.is_signed && t.min_name && v == sign) name = t.min_name;
    else if (t.is_signed && t.max_name && v == (mask >> 1)) name = t.max_name;
    else if (!t.is_signed && t.max_name && v == mask) name = t.max_name;
    char number[64];
    FormatIntegerNumber(number, sizeof(number), t, v, radix);
    return WrapLimitName(out, capacity, name, number);
}

// The float is widened to double only for printf; the limit tests compare the float itself.
i32 FormatReal32(char* out, u64 capacity, const u8* bytes, Radix radix) {
    if (radix == kRadixBinary) return FormatBinaryBytes(out, capacity, bytes, 4);
    f32 f;
    memcpy(&f, bytes, 4);
    double d = f;
    char number[96];
    if (radix == kRadixHexLower) FormatBounded(number, sizeof(number), "%a", d);
    else if (radix == kRadixHexUpper) FormatBounded(number, sizeof(number), "%A", d);
    else FormatBounded(number, sizeof(number), "%.9g", d);
    const char* name = nullptr;
    // Only exact equality names a limit; the negated limits get their own names, such as
    // "-FLT_MAX".
    if (f == FLT_MIN) name = "FLT_MIN";
    else if (f == -FLT_MIN) name = "-FLT_MIN";
    else if (f == FLT_MAX) name = "FLT_MAX";
    else if (f == -FLT_MAX) name = "-FLT_MAX";
    return WrapLimitName(out, capacity, name, number);
}

i32 FormatReal64(char* out, u64 capacity, const u8* bytes, Radix radix) {
    if (radix == kRadixBinary) return FormatBinaryBytes(out, capacity, bytes, 8);
    f64 d;
    memcpy(&d, bytes, 8);
    char number[96];
    // Hex uses the exact binary-exponent form; decimal uses 17 significant digits, enough to
    // round-trip any double.
    if (radix == kRadixHexLower) FormatBounded(number, sizeof(number), "%la", d);
    else if (radix == kRadixHexUpper) FormatBounded(number, sizeof(number), "%lA", d);
    else FormatBounded(number, sizeof(number), "%.17lg", d);
    const char* name = nullptr;
    if (d == DBL_MIN) name = "DBL_MIN";
    else if (d == -DBL_MIN) name = "-DBL_MIN";
    else if (d == DBL_MAX) name = "DBL_MAX";
    else if (d == -DBL_MAX) name = "-DBL_MAX";
    return WrapLimitName(out, capacity, name, number);
}

// 64-bit pointers to basic types that print as pointers, also in binary.
bool IsPointerShownAsAddressOnly(u32 type) {
    // Pointers to the four 16-byte types never offer binary: FormatBasicInto prints them as an
    // address whatever the flags.
    return type == (kCvPointer64 | kCvOct) || type == (kCvPointer64 | kCvUOct) || type == (kCvPointer64 | kCvInt16) ||
           type == (kCvPointer64 | kCvUInt16);
}

// A 64-bit pointer to a basic type from first to last.
bool IsPointerToRange(u32 type, u32 first, u32 last) { return type >= (kCvPointer64 | first) && type <= (kCvPointer64 | last); }

// The 64-bit void pointer and the 64-bit pointers to basic types listed for values.
bool IsPointerWithBinary(u32 type) {
    // IsPointerToRange compares numeric codes inclusively, so every code lying between first and
    // last counts.
    if (type == (kCvPointer64 | kCvVoid) || type == (kCvPointer64 | kCvHresult) || IsPointerToRange(type, kCvReal32, kCvReal64) ||
        IsPointerToRange(type, kCvInt1, kCvUInt1))
        return true;
    return IsPointerToRange(type, kCvChar, kCvQuad) || IsPointerToRange(type, kCvUChar, kCvUQuad) ||
           IsPointerToRange(type, kCvBool08, kCvBool64) || IsPointerToRange(type, kCvRChar, kCvUInt8);
}

// Pointers print as an address the way the system's own runtime prints "%p": 16 upper-case digits.
i32 FormatPointer(char* out, u64 capacity, const u8* bytes) {
    // Always reads 8 bytes, so bytes must hold a full 64-bit address.
    return FormatBounded(out, capacity, "0x%016llX", static_cast<unsigned long long>(LoadLittleEndian(bytes, 8)));
}

// The text into out (its length in *length) and the value's size; size 0 for a type not formatted.
u64 FormatBasicInto(char* out, u64 capacity, u32 type, const u8* bytes, u32 flags, i32* length) {
    Radix radix = RadixOf(flags);
    IntegerType integer;
    *length = 0;
    // Integer codes are tried first, so the switch below only sees codes that IntegerTypeOf
    // rejects.
    if (IntegerTypeOf(type, &integer)) {
        *length = FormatInteger(out, capacity, integer, bytes, radix);
        return integer.size;
    }
    switch (type) {
    // Eight zero-padded upper-case hex digits whatever the hex flags, so 42 prints as 0x0000002A;
    // only binary changes the form.
    case kCvHresult:
        *length = radix == kRadixBinary ? FormatBinaryBytes(out, capacity, bytes, 4)
                                        : FormatBounded(out, capacity, "0x%08X", static_cast<unsigned>(LoadLittleEndian(bytes, 4)));
        return 4;
    case kCvChar: case kCvRChar: case kCvChar8:
        *length = FormatCharValue(out, capacity, flags, static_cast<i8>(bytes[0]));
        return 1;
    case kCvWChar:
        *length = FormatWCharValue(out, capacity, flags, static_cast<u16>(LoadLittleEndian(bytes, 2)));
        return 2;
    case kCvBool08: case kCvBool16: case kCvBool32: case kCvBool64: {
        // The shift gives sizes 1, 2, 4 and 8 when the four bool codes are consecutive.
        u32 size = 1u << (type - kCvBool08);
        *length = FormatBounded(out, capacity, "%s", LoadLittleEndian(bytes, size) ? "true" : "false");
        return size;
    }
    case kCvReal32: *length = FormatReal32(out, capacity, bytes, radix); return 4;
    case kCvReal64: *length = FormatReal64(out, capacity, bytes, radix); return 8;
    // These 16-byte types report their size but no value text.
    case kCvOct: case kCvInt16: case kCvUInt16: *length = FormatBounded(out, capacity, "Unknown Type"); return 16;
    default: break;
    }
    if (IsPointerShownAsAddressOnly(type)) {
        *length = FormatPointer(out, capacity, bytes);
        return 8;
    }
    if (IsPointerWithBinary(type)) {
        *length = radix == kRadixBinary ? FormatBinaryBytes(out, capacity, bytes, 8) : FormatPointer(out, capacity, bytes);
        return 8;
    }
    // Unknown codes return size 0 and leave *length at 0, with an empty C string when there is
    // room.
    if (capacity) out[0] = 0;
    return 0;
}

}  // namespace

// Also covers codes that FormatBasicInto does not format, such as kCvChar16, kCvChar32 and
// kCvUOct, so a nonzero size does not promise any text. Returns 0 for unknown codes.
u64 BasicTypeSize(u32 type) {
    switch (type) {
    case kCvChar: case kCvUChar: case kCvBool08: case kCvInt1: case kCvUInt1: case kCvRChar: return 1;
    case kCvShort: case kCvUShort: case kCvBool16: case kCvWChar: case kCvInt2: case kCvUInt2: case kCvChar16: return 2;
    case kCvHresult: case kCvLong: case kCvULong: case kCvBool32: case kCvReal32: case kCvInt4: case kCvUInt4: case kCvChar32:
        return 4;
    case kCvQuad: case kCvUQuad: case kCvBool64: case kCvReal64: case kCvInt8: case kCvUInt8: return 8;
    case kCvOct: case kCvUOct: case kCvInt16: case kCvUInt16: return 16;
    default: break;
    }
    // 64-bit pointers: to void, HRESULT, the reals, the one-byte integers and the ranges below.
    if (type == (kCvPointer64 | kCvVoid) || type == (kCvPointer64 | kCvHresult) || IsPointerToRange(type, kCvReal32, kCvReal64) ||
        IsPointerToRange(type, kCvInt1, kCvUInt1))
        return 8;
    // These ranges reach kCvOct, kCvUOct and kCvChar32, wider than the ranges in
    // IsPointerWithBinary.
    if (IsPointerToRange(type, kCvChar, kCvOct) || IsPointerToRange(type, kCvUChar, kCvUOct) ||
        IsPointerToRange(type, kCvBool08, kCvBool64) || IsPointerToRange(type, kCvRChar, kCvChar32))
        return 8;
    return 0;
}

u64 FormatBasicTypeValue(char* buffer, u64 capacity, u32 basic_type, const void* bytes, u32 flags,
                         u32* out_text_length) {
    // The text goes into a local buffer first; only the first capacity bytes are copied out and no
    // NUL is added, so a small buffer cuts the text instead of refusing it.
    char text[192];
    i32 length = 0;
    u64 size = FormatBasicInto(text, sizeof(text), basic_type, static_cast<const u8*>(bytes), flags, &length);
    // With length 40 and capacity 16, 16 bytes are copied and 16 is reported.
    u64 n = static_cast<u64>(length) < capacity ? static_cast<u64>(length) : capacity;
    if (n) memcpy(buffer, text, n);
    if (out_text_length) *out_text_length = static_cast<u32>(n);
    // The size is returned even when capacity is 0, so a caller can get a value's size without
    // taking its text.
    return size;
}

// Bytes print from last to first, so a little-endian value reads most significant first, with an
// apostrophe between bytes: bytes 01 80 give 0b10000000'00000001. No NUL is written; callers such
// as FormatCharValue hold back a byte and add it.
i32 FormatBinaryBytes(char* buffer, u64 capacity, const u8* bytes, u32 count) {
    TextBuilder out = TextBuilderOn(buffer, capacity);
    TextBuilderAppend(&out, "0b");
    for (u32 i = count; i-- > 0;) {
        char digits[8];
        for (u32 bit = 0; bit < 8; bit++) digits[bit] = (bytes[i] >> (7 - bit)) & 1 ? '1' : '0';
        TextBuilderAppendBytes(&out, digits, 8);
        if (i) TextBuilderAppendChar(&out, '\'');
    }
    return static_cast<i32>(out.length);
}

// Takes a value that is already loaded plus a bit width, instead of raw bytes; the result is a
// NUL-terminated string in buffer.
void FormatIntegerByFlags(char* buffer, u64 capacity, u64 value, u8 is_signed, u32 size, u8 bit_width, u32 flags) {
    // Zero capacity writes nothing, not even a NUL.
    if (capacity == 0) return;
    if (flags & kFormatBinary) {
        // One byte is held back for the NUL written after the loop.
        TextBuilder out = TextBuilderOn(buffer, capacity - 1);
        TextBuilderAppend(&out, "0b");
        // Widths above 64 are clamped, and a width of 0 prints only "0b". With width 12 and value
        // 0xABC the text is 0b1010'10111100.
        u32 width = bit_width > 64 ? 64 : bit_width;
        for (u32 i = width; i-- > 0;) {
            TextBuilderAppendChar(&out, (value >> i) & 1 ? '1' : '0');
            // Groups of eight digits counted from the least significant end.
            if (i && i % 8 == 0) TextBuilderAppendChar(&out, '\'');
        }
        buffer[out.length] = 0;
        return;
    }
    // Hexadecimal shows the underlying type's width: the low 32 bits would lose the upper half of a
    // wider field, and an edit started from that text would write it back.
    bool wide = size > 4;
    if (flags & kFormatHex) {
        if (wide) FormatBounded(buffer, capacity, "0x%llx", static_cast<unsigned long long>(value));
        else FormatBounded(buffer, capacity, "0x%x", static_cast<unsigned>(value));
    } else if (flags & kFormatHexUpper) {
        if (wide) FormatBounded(buffer, capacity, "0x%llX", static_cast<unsigned long long>(value));
        else FormatBounded(buffer, capacity, "0x%X", static_cast<unsigned>(value));
    } else if (is_signed) {
        // The value prints as a 64-bit signed number, so a negative field shows as negative only
        // when value arrives sign-extended.
        FormatBounded(buffer, capacity, "%lld", static_cast<long long>(value));
    } else {
        FormatBounded(buffer, capacity, "%llu", static_cast<unsigned long long>(value));
    }
}
