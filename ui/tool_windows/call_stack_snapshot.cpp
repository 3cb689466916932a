// Reading the call-stack snapshot and the texts of its frames.
#include <stdio.h>
#include <string.h>

#include "engine/state/engine_event.h"
#include "expr/value_record.h"
#include "ui/tool_windows/call_stack_window.h"
#include "ui/watch/value_text.h"

namespace {

// Size of each stack buffer that holds one parameter's line and the bounded copies of its name,
// type and error text; the line itself is built with one byte held back, so a line longer than 255
// bytes is cut there.
constexpr u64 kParameterTextSize = 256;

void AppendSpan(TextBuilder* builder, TextSpan span) { TextBuilderAppendBytes(builder, span.text, span.length); }

// A type's C text without the space the formatter leaves for a declarator ("Box " for a structure).
TextSpan TrimTrailingSpaces(TextSpan span) {
    while (span.length > 0 && span.text[span.length - 1] == ' ') span.length--;
    return span;
}

}  // namespace

// Both fields are zeroed first, so a false return still leaves a header of no frames and no
// overflow flag. A u32 frame count is read, then a u8 flag, and only a count of at least 1
// succeeds. For example, a count of 0 returns false and DrawTable draws no rows.
bool CallStackReadHeader(ValueRecordReader* reader, CallStackHeader* out) {
    out->frame_count = 0;
    out->overflow = 0;
    if (ValueRecordRemaining(reader) < 4) return false;
    out->frame_count = ValueRecordReadU32(reader);
    out->overflow = ValueRecordReadU8(reader);
    return out->frame_count >= 1;
}

// Detailed shows every row's parameters, top-frame-detailed only row 0, and any other verbosity
// none. For example, top-frame-detailed with row 1 gives false.
bool CallStackRowDetailed(u32 verbosity, i32 row) {
    return verbosity == kVerbosityDetailed || (verbosity == kVerbosityTopFrameDetailed && row == 0);
}

// The line is built whole in the local buffer `p` and appended to `out` in one step at the end.
// The separator is empty for the last parameter and a comma otherwise, so a list of three reads
// "a, b, c" without a trailing comma.
void CallStackParameterText(ValueRecordReader* reader, TextSpan name, bool last, TextBuilder* out) {
    char text[kParameterTextSize];
    TextBuilder p = TextBuilderOn(text, sizeof(text) - 1);
    const char* separator = last ? "" : ",";
    char name_text[kParameterTextSize];
    // The name span is not NUL-terminated, so it is copied through "%.*s" into a bounded buffer
    // before it can be passed to a %s format.
    FormatBounded(name_text, sizeof(name_text), "%.*s", static_cast<int>(name.length), name.text);
    const char* shown_name = name.length ? name_text : "<unknown-param-name>";

    // The offset before the header is kept because the header's `end` counts from here, not from
    // the stream's start.
    u64 start = ValueRecordOffset(reader);
    ValueRecordHeader header;
    if (!ValueRecordReadHeader(reader, &header)) {
        // Nothing of the value is left: the parameter still shows, without a value.
        TextBuilderPrintf(&p, "\n   <unknown-type> %s = ???%s", shown_name, separator);
        TextBuilderAppendBytes(out, text, p.length);
        return;
    }
    u64 record_end = start + header.end;  // the record's end counts from the parameter's own stream
    u16 kind = header.kind;
    // A record with no type or a void type carries neither a type text nor a value, so both show
    // as unknown.
    if (kind == kVrecNoType || kind == kVrecVoid) {
        TextBuilderPrintf(&p, "\n   <unknown-type> %s = ???%s", shown_name, separator);
    } else if (kind == kVrecErrorText) {
        // A parameter without a value here says why ("<not available at this instruction>").
        TextSpan why = ValueRecordReadText(reader);
        char why_text[kParameterTextSize];
        FormatBounded(why_text, sizeof(why_text), "%.*s", static_cast<int>(why.length), why.text);
        TextBuilderPrintf(&p, "\n   %s = %s%s", shown_name, why.length ? why_text : "???", separator);
    } else {
        // Remembered so that the SIMD branch can rewind to the type text, which the vector
        // formatters read again themselves.
        u64 after_header = ValueRecordOffset(reader);
        // For every kind that reaches here, a type text follows the header. Its trailing spaces
        // are trimmed so that "Box " does not leave a double space before the name.
        TextSpan type = TrimTrailingSpaces(ValueRecordReadText(reader));
        char type_text[kParameterTextSize];
        FormatBounded(type_text, sizeof(type_text), "%.*s", static_cast<int>(type.length), type.text);
        const char* shown_type = type.length ? type_text : "<unknown-type>";
        char value[128];
        value[0] = 0;
        bool unreadable = (header.flags & kVrecFlagUnreadable) != 0;
        if (kind < 0x1000) {
            const u8* bytes = ValueRecordReadBytes(reader, header.size);
            u32 length = 0;
            if (bytes && !unreadable && header.size <= 64) {
                FormatBasicTypeValue(value, sizeof(value) - 1, kind, bytes, header.flags, &length);
                value[length] = 0;
            }
            TextBuilderPrintf(&p, "\n   %s %s = %s%s", shown_type, shown_name, length ? value : "???", separator);
        } else if (kind == kVrecEnum) {
            u8 is_signed = ValueRecordReadU8(reader);
            u64 number = ValueRecordReadU64(reader);
            ValueRecordReadU64(reader);  // the size
            TextSpan enumerator = ValueRecordReadText(reader);
            FormatBounded(value, sizeof(value), "%.*s", static_cast<int>(enumerator.length), enumerator.text);
            const char* shown_value = enumerator.length ? value : "???";
            if (is_signed)
                TextBuilderPrintf(&p, "\n   %s %s = %s (%lld)%s", shown_type, shown_name, shown_value,
                                  static_cast<long long>(number), separator);
            else
                TextBuilderPrintf(&p, "\n   %s %s = %s (%llu)%s", shown_type, shown_name, shown_value,
                                  static_cast<unsigned long long>(number), separator);
        } else if (kind == kVrecPointer || kind == kVrecFunctionPointer) {
            // Pointers print as 16 upper-case hex digits with no prefix, for example 0x1A0 as
            // "00000000000001A0".
            u64 pointer = ValueRecordReadU64(reader);
            TextBuilderPrintf(&p, "\n   %s %s = %016llX%s", shown_type, shown_name, static_cast<unsigned long long>(pointer),
                              separator);
        } else if (kind == kVrecClass || kind == kVrecUnion || kind == kVrecArray) {
            // Aggregates show only "{ ... }" and their members are not read here. The seek to the
            // record's end at the bottom skips past them.
            TextBuilderPrintf(&p, "\n   %s %s = { ... }%s", shown_type, shown_name, separator);
        } else if (kind == kVrecBitfield) {
            // The bitfield's description fields are read and dropped; only the number is shown, as
            // a signed value.
            ValueRecordReadU8(reader);   // signed
            ValueRecordReadU16(reader);  // the underlying type's size
            ValueRecordReadU8(reader);   // bit count
            ValueRecordReadU8(reader);   // first bit
            u64 number = ValueRecordReadU64(reader);
            TextBuilderPrintf(&p, "\n   %s %s = %lld%s", shown_type, shown_name, static_cast<long long>(number), separator);
        } else if (kind == kVrecSimd16 || kind == kVrecSimd32 || kind == kVrecSimd64) {
            // The lanes, as the watch windows show them (they read the type text again).
            ValueRecordSeek(reader, after_header);
            // The lanes go into `value`, with one byte held back so that the terminating NUL
            // always fits. The reader was rewound to `after_header` above because the formatters
            // expect the type text first.
            TextBuilder lanes = TextBuilderOn(value, sizeof(value) - 1);
            TextSpan ignored;
            if (kind == kVrecSimd16) FormatVector128(reader, header.flags, &lanes, &ignored);
            else if (kind == kVrecSimd32) FormatVector256(reader, header.flags, &lanes, &ignored);
            else FormatVector512(reader, header.flags, &lanes, &ignored);
            value[lanes.length] = 0;
            TextBuilderPrintf(&p, "\n   %s %s = %s%s", shown_type, shown_name, lanes.length ? value : "???", separator);
        } else {
            // A kind this window has no text for still takes its place in the list.
            TextBuilderPrintf(&p, "\n   %s %s = ???%s", shown_type, shown_name, separator);
        }
    }
    // The finished line, possibly cut at the local buffer's capacity, is appended to the caller's
    // builder.
    TextBuilderAppendBytes(out, text, p.length);
    // Seeking to the record's end skips whatever the branch above left unread, such as members or
    // trailing fields, so the next parameter starts in the right place. The seek is made only when
    // `end` reaches past the header, since a smaller `end` would move the reader back into the
    // header.
    if (header.end >= kVrecHeaderSize) ValueRecordSeek(reader, record_end);
}

// Zeroing the frame and setting empty spans means a record cut short still yields empty texts
// rather than null pointers.
void CallStackReadFrame(ValueRecordReader* reader, CallStackFrame* out, bool detailed, TextBuilder* parameters) {
    memset(out, 0, sizeof(*out));
    out->module = out->function = out->return_type = TextSpan{"", 0};
    // The first byte picks the record's layout: a collapsed record carries only its hidden count,
    // while nearest-symbol and ordinary frames share the full layout below.
    u8 kind = ValueRecordReadU8(reader);
    out->collapsed = kind == kFrameRecordCollapsed;
    out->nearest_symbol = kind == kFrameRecordNearestSymbol;
    if (out->collapsed) {
        out->hidden_count = ValueRecordReadU32(reader);
        return;
    }
    out->module = ValueRecordReadText(reader);
    out->address = ValueRecordReadU64(reader);
    out->offset = ValueRecordReadU64(reader);
    out->function = ValueRecordReadText(reader);
    out->line = ValueRecordReadU32(reader);
    out->parameter_count = ValueRecordReadU32(reader);
    out->return_type = ValueRecordReadText(reader);
    // When parameter texts are not wanted they are written into this scratch and dropped. They
    // must still be read, because only reading them moves the reader to the next frame record.
    char scratch[kParameterTextSize];
    for (u32 i = 0; i < out->parameter_count; i++) {
        if (ValueRecordRemaining(reader) == 0) break;  // a cut snapshot: nothing more to read
        u64 before = ValueRecordOffset(reader);
        TextSpan name = ValueRecordReadText(reader);
        TextBuilder discard = TextBuilderOn(scratch, sizeof(scratch));
        // Parameter `i` is last when `i + 1` equals the count; with 3 parameters, i = 2 gets no
        // comma.
        CallStackParameterText(reader, name, i + 1 == out->parameter_count, detailed && parameters ? parameters : &discard);
        if (ValueRecordOffset(reader) == before) break;  // nothing could be read: stop instead of looping
    }
}

// Collapsed frames give their placeholder, and a frame with no function text gives nothing.
// Nearest-symbol frames show their text as it is. Otherwise, when detailed, the result reads "int
// main(<parameters>) Ln 12", and when not detailed, "main()".
void CallStackFunctionText(const CallStackFrame* frame, bool detailed, const char* parameters, TextBuilder* out) {
    if (frame->collapsed) {
        TextBuilderPrintf(out, "Collapsed %d frames (possible stack-overflow)", static_cast<int>(frame->hidden_count));
        return;
    }
    if (frame->function.length == 0) return;
    if (frame->nearest_symbol) {
        AppendSpan(out, frame->function);
        return;
    }
    // The formatter leaves a trailing space on the return type, so it is trimmed before one space
    // is added here; without this, "int  main" would show a double space.
    TextSpan return_type = TrimTrailingSpaces(frame->return_type);
    if (detailed && return_type.length) {
        AppendSpan(out, return_type);
        TextBuilderAppendChar(out, ' ');
    }
    AppendSpan(out, frame->function);
    TextBuilderAppendChar(out, '(');
    // Each parameter text starts with a line feed, so a detailed function cell runs over several
    // lines.
    if (detailed && parameters) TextBuilderAppend(out, parameters);
    if (detailed && frame->line) TextBuilderPrintf(out, ") Ln %d", static_cast<int>(frame->line));
    else TextBuilderAppendChar(out, ')');
}
