// 128-, 256- and 512-bit values as SIMD lanes, the highest lane first.
#include <string.h>

#include "ui/watch/value_text.h"

namespace {

// Reads lane index of width T with memcpy, so the bytes need no alignment; the lane must end
// within the 16 bytes, e.g. LaneAt<u32>(bytes, 3) reads bytes 12 to 15.
template <typename T>
T LaneAt(const u8 bytes[16], u32 index) {
    T value;
    memcpy(&value, bytes + index * sizeof(T), sizeof(T));
    return value;
}

// Lanes of one integer width: count lanes printed with one format, one space between them.
template <typename T>
void AppendIntegerLanes(TextBuilder* builder, const u8 bytes[16], const char* format) {
    // 16 lanes for 8-bit types, 8 for 16-bit, 4 for 32-bit and 2 for 64-bit.
    constexpr u32 count = 16 / sizeof(T);
    // Counts down from count - 1 to 0 so the highest lane prints first; testing before the
    // decrement keeps the unsigned index from wrapping.
    for (u32 i = count; i-- > 0;) {
        // Every lane but the first printed one gets a leading space.
        if (i != count - 1) TextBuilderAppendChar(builder, ' ');
        TextBuilderPrintf(builder, format, LaneAt<T>(bytes, i));
    }
}

// When both hex flags are set, lower-case hex wins.
const char* PickFormat(u32 flags, const char* decimal, const char* hex_lower, const char* hex_upper) {
    if (flags & kFormatHex) return hex_lower;
    if (flags & kFormatHexUpper) return hex_upper;
    return decimal;
}

// Reads the type text, the lane kind and then 16 * parts bytes; out_type is set even when the
// bytes are missing and nothing is appended.
void FormatVectorParts(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type, u32 parts) {
    *out_type = ValueRecordReadText(reader);
    u32 lane_kind = ValueRecordReadU32(reader);
    const u8* bytes = ValueRecordReadBytes(reader, 16ull * parts);
    if (!bytes) return;
    // Prints the highest 16-byte part first, e.g. parts 4 gives 3, 2, 1, 0, with a separator after
    // every part but part 0.
    for (u32 part = parts; part-- > 0;) {
        FormatVectorLanes(builder, bytes + 16 * part, lane_kind, flags);
        if (part) AppendLaneSeparator(builder, lane_kind);
    }
}

}  // namespace

// Formats one 16-byte part; flags only choose decimal or hex for the unsigned kinds, and an
// unknown kind appends nothing.
void FormatVectorLanes(TextBuilder* builder, const u8 bytes[16], u32 lane_kind, u32 flags) {
    switch (lane_kind) {
    case kLaneHalves64:
        // Two 64-bit halves in upper-case hex, high half first, joined by '-'.
        TextBuilderPrintf(builder, "%016llX-%016llX", static_cast<unsigned long long>(LaneAt<u64>(bytes, 1)),
                          static_cast<unsigned long long>(LaneAt<u64>(bytes, 0)));
        break;
    case kLaneFloat:
        // Each f32 lane is cast to double to match %f through the variadic call.
        TextBuilderPrintf(builder, "%10f  %10f  %10f  %10f", static_cast<double>(LaneAt<f32>(bytes, 3)),
                          static_cast<double>(LaneAt<f32>(bytes, 2)), static_cast<double>(LaneAt<f32>(bytes, 1)),
                          static_cast<double>(LaneAt<f32>(bytes, 0)));
        break;
    case kLaneDouble:
        TextBuilderPrintf(builder, "%15lf  %15lf", LaneAt<f64>(bytes, 1), LaneAt<f64>(bytes, 0));
        break;
    case kLaneSigned8: AppendIntegerLanes<signed char>(builder, bytes, "%4hhd"); break;
    case kLaneSigned16: AppendIntegerLanes<short>(builder, bytes, "%6hd"); break;
    case kLaneSigned32: AppendIntegerLanes<int>(builder, bytes, "%11d"); break;
    case kLaneSigned64: AppendIntegerLanes<long long>(builder, bytes, "%20lld"); break;
    case kLaneUnsigned8: AppendIntegerLanes<unsigned char>(builder, bytes, PickFormat(flags, "%3hhu", "%02hhx", "%02hhX")); break;
    case kLaneUnsigned16: AppendIntegerLanes<unsigned short>(builder, bytes, PickFormat(flags, "%5hu", "%04hx", "%04hX")); break;
    case kLaneUnsigned32: AppendIntegerLanes<unsigned>(builder, bytes, PickFormat(flags, "%10u", "%08x", "%08X")); break;
    case kLaneUnsigned64:
        AppendIntegerLanes<unsigned long long>(builder, bytes, PickFormat(flags, "%19llu", "%016llx", "%016llX"));
        break;
    default: break;
    }
}

// Chooses the separator between 16-byte parts; the signed and unsigned tests accept every kind
// value between their first and last constants, and any other kind gets no separator.
void AppendLaneSeparator(TextBuilder* builder, u32 lane_kind) {
    if (lane_kind == kLaneHalves64) TextBuilderAppendChar(builder, '-');
    else if (lane_kind == kLaneFloat || lane_kind == kLaneDouble || (lane_kind >= kLaneUnsigned8 && lane_kind <= kLaneUnsigned64))
        TextBuilderAppend(builder, " - ");
    else if (lane_kind >= kLaneSigned8 && lane_kind <= kLaneSigned64)
        TextBuilderAppend(builder, "  -");
}

void FormatVector128(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type) {
    // One 16-byte part.
    FormatVectorParts(reader, flags, builder, out_type, 1);
}

void FormatVector256(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type) {
    // Two parts, the higher 16 bytes printed first.
    FormatVectorParts(reader, flags, builder, out_type, 2);
}

void FormatVector512(ValueRecordReader* reader, u32 flags, TextBuilder* builder, TextSpan* out_type) {
    // Four parts, the highest 16 bytes printed first.
    FormatVectorParts(reader, flags, builder, out_type, 4);
}
