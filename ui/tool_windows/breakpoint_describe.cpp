// The one-line texts of a breakpoint: what and where it is, why it failed, where it is bound.
#include <stdarg.h>
#include <stdio.h>

#include "engine/breakpoints/breakpoint_location.h"
#include "engine/breakpoints/hardware_slot.h"
#include "ui/common/scratch_text.h"
#include "ui/tool_windows/breakpoints_window.h"

namespace {

// Writes pieces one after another into the scratch text; each text ends with a NUL, and a piece that
// does not fit is cut.
struct ScratchWriter {
    // Base of the scratch text that all texts of one description share.
    char* start;
    // Bytes written so far, each earlier text's NUL included; kept at most kScratchTextSize - 1.
    u64 used;
};

// Clamps used and writes a NUL there, so a text that gets no pieces is still an empty string.
// Returns where the new text begins.
const char* TextBegin(ScratchWriter* w) {
    if (w->used >= kScratchTextSize) w->used = kScratchTextSize - 1;
    w->start[w->used] = 0;
    return w->start + w->used;
}

void Put(ScratchWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf gets room + 1 bytes, so it stores at most room characters plus a NUL. used moves by
// the characters actually stored, not by n. For example, with room 5 and output "abcdefg" (n = 7),
// "abcde" is kept and used grows by 5.
void Put(ScratchWriter* w, const char* format, ...) {
    u64 room = kScratchTextSize - 1 - w->used;  // one byte stays for the text's NUL
    if (room == 0) return;
    va_list arguments;
    va_start(arguments, format);
    int n = vsnprintf(w->start + w->used, room + 1, format, arguments);
    va_end(arguments);
    if (n < 0) return;
    w->used += static_cast<u64>(n) < room ? static_cast<u64>(n) : room;
}

// Steps past the NUL so the next text starts after it. On the buffer's last byte used stays put,
// so any later text there is empty while the earlier ones stay terminated.
void TextEnd(ScratchWriter* w) {
    w->start[w->used] = 0;
    if (w->used < kScratchTextSize - 1) w->used++;
}

// name_part points at the separator before the file name. Without it, the whole path is used, or
// an empty string.
const char* NamePart(const char* name_part, const char* path) {
    if (name_part) return name_part + 1;  // behind its separator
    return path ? path : "";
}

// Any other access value gives an empty string.
const char* AccessText(u32 access) {
    switch (access) {
    case kAccessWrite: return "write";
    case kAccessReadWrite: return "read/write";
    case kAccessExecute: return "execute";
    default: return "";
    }
}

}  // namespace

// Sets the flag of a known kind only; any other kind returns all four flags at zero.
BreakpointDialogRequest BreakpointKindDialogFlags(u32 kind) {
    BreakpointDialogRequest request = {0, 0, 0, 0};
    switch (kind) {
    case kBreakpointFunction: request.function = 1; break;
    case kBreakpointSourceLine: request.source_line = 1; break;
    case kBreakpointAddress: request.address = 1; break;
    case kBreakpointProcessor: request.processor = 1; break;
    default: break;
    }
    return request;
}

// Writes the description, the error and the resolution one after another into the one scratch text
// from UiScratchText. A text that does not apply is set to null.
void BreakpointDescribe(BreakpointTexts* out, const Breakpoint* bp) {
    ScratchWriter w = {UiScratchText(), 0};
    bool resolved = bp->resolution == kResolutionBound;
    const char* resolved_file = NamePart(bp->resolved_name_part, bp->resolved_path);

    out->description = TextBegin(&w);
    switch (bp->kind) {
    case kBreakpointFunction: Put(&w, "at func: %s", bp->function.name ? bp->function.name : ""); break;
    case kBreakpointSourceLine:
        // A bound source-line breakpoint shows the file and line it bound to; an unbound one shows
        // the file and line that were asked for.
        if (resolved) Put(&w, "at file: %s line: %d", resolved_file, static_cast<int>(bp->resolved_line));
        else
            Put(&w, "at file: %s line: %d", NamePart(bp->source_line.name_part, bp->source_line.path),
                static_cast<int>(bp->source_line.line));
        break;
    case kBreakpointAddress: Put(&w, "at addr: %016llX", static_cast<unsigned long long>(bp->address.address)); break;
    case kBreakpointProcessor:
        Put(&w, "if: %s addr: %s bytes: %d", AccessText(bp->processor.access_kind),
            bp->processor.address_expression ? bp->processor.address_expression : "???",
            static_cast<int>(bp->processor.size));
        break;
    default: break;
    }
    if (bp->condition) Put(&w, " when: %s", bp->condition);
    TextEnd(&w);

    out->error = nullptr;
    if (resolved) {
        // A condition parse error is shown in place of the message.
        if (bp->condition_result != 0 || bp->message[0]) {
            out->error = TextBegin(&w);
            if (bp->condition_result != 0) Put(&w, "<-- Parse error");
            else Put(&w, "<-- %s", bp->message);
            TextEnd(&w);
        }
    } else if (bp->kind == kBreakpointProcessor && bp->resolution == kResolutionExpressionFailed) {
        out->error = TextBegin(&w);
        Put(&w, "<-- Expression evaluation failed");
        TextEnd(&w);
    }

    out->resolution = nullptr;
    // Unbound and address breakpoints get no resolution text, and out->resolution stays null.
    if (!resolved || bp->kind == kBreakpointAddress) return;
    out->resolution = TextBegin(&w);
    if (bp->kind == kBreakpointFunction) {
        Put(&w, " (file: %s line: %d", resolved_file, static_cast<int>(bp->resolved_line));
        if (bp->resolved_address) Put(&w, " addr: %llX", static_cast<unsigned long long>(bp->resolved_address));
    } else {
        // A function breakpoint's text opens with " (file: ..." and a leading space, the others
        // with "(addr: ..." or a bare "(".
        if (bp->resolved_address) Put(&w, "(addr: %llX", static_cast<unsigned long long>(bp->resolved_address));
        else Put(&w, "(");
    }
    // A processor breakpoint's address is data: no module of code is named for it.
    if (bp->kind != kBreakpointProcessor && bp->resolved_module) Put(&w, " module: %s", bp->resolved_module);
    Put(&w, ")");
    TextEnd(&w);
}

// Zero unless bound. Processor breakpoints count in their hardware slot, others in their engine
// location, and a null one counts as 0.
u32 BreakpointHitCount(const Breakpoint* bp) {
    if (bp->resolution != kResolutionBound) return 0;
    if (bp->kind == kBreakpointProcessor) return bp->engine_slot ? bp->engine_slot->hit_count : 0;
    return bp->engine_location ? bp->engine_location->hit_count : 0;
}
