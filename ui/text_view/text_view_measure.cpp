// Measuring and hit-testing lines with the one rule that drawing also follows.
#include "ui/text_view/text_view_measure.h"

#include <math.h>

#include "imgui_internal.h"
#include "ui/text_view/text_view_model.h"

// An ASCII byte is one glyph of one byte; a byte of 0x80 or above is decoded as UTF-8 by the
// library, and a failed decode still counts as 1 byte, so every caller's loop moves forward.
f32 TextGlyphAdvance(const TextMetrics* metrics, const char* at, const char* end, i32* out_bytes) {
    unsigned int c = static_cast<u8>(*at);
    i32 bytes = 1;
    if (c >= 0x80) {
        bytes = ImTextCharFromUtf8(&c, at, end);
        if (bytes < 1) bytes = 1;
    }
    *out_bytes = bytes;
    // The library's text drawing skips both line-ending bytes.
    if (c == '\n' || c == '\r') return 0.0f;
    // A code point above 0xFFFF is looked up as U+FFFD, the replacement character, and a glyph the
    // font lacks adds no width.
    const ImFontGlyph* glyph = metrics->font->FindGlyph(static_cast<ImWchar>(c > 0xFFFF ? 0xFFFD : c));
    return glyph ? glyph->AdvanceX * metrics->scale : 0.0f;
}

// Sums plain glyph advances up to the terminating NUL and adds no scale per run, so it is slightly
// narrower than TextLineDistance over the same bytes.
f32 TextMeasureWidth(const TextMetrics* metrics, const char* text) {
    f32 width = 0.0f;
    const char* end = text + strlen(text);
    for (const char* p = text; p < end;) {
        i32 bytes = 1;
        width += TextGlyphAdvance(metrics, p, end, &bytes);
        p += bytes;
    }
    return width;
}

// The scale must be set before the space is measured, because TextMeasureWidth multiplies by it.
// With a tab size of 4, a space of 7 and a scale of 1, a tab advances 29.
TextMetrics TextMetricsCurrent(const TextView* view) {
    TextMetrics metrics;
    metrics.font = ImGui::GetFont();
    metrics.font_size = ImGui::GetFontSize();
    metrics.scale = metrics.font_size / metrics.font->FontSize;
    metrics.space = TextMeasureWidth(&metrics, " ");
    u32 tab_size = view->tab_size ? view->tab_size : 1;
    metrics.tab_advance = static_cast<f32>(tab_size) * metrics.space + metrics.scale;
    return metrics;
}

// With glyphs 7 wide, a scale of 1 and a tab of 29, "ab\tc" at column 4 gives 14 + 1 for the run
// the tab closes, 29 for the tab, then 7 + 1 for the final run: 52. Column 0 gives 0.
f32 TextLineDistance(const TextMetrics* metrics, const char* line, i32 length, i32 column) {
    if (column > length) column = length;
    const char* end = line + length;
    f32 distance = 0.0f;
    f32 run = 0.0f;
    bool in_run = false;
    for (i32 i = 0; i < column;) {
        if (line[i] == '\t') {
            if (in_run) distance += run + metrics->scale;
            run = 0.0f;
            in_run = false;
            distance += metrics->tab_advance;
            i++;
            continue;
        }
        i32 bytes = 1;
        run += TextGlyphAdvance(metrics, line + i, end, &bytes);
        in_run = true;
        i += bytes;
    }
    if (in_run) distance += run + metrics->scale;
    return distance;
}

// Each pass takes one glyph and sets width to what TextLineDistance would give for the bytes taken
// so far. The loop stops at the first width that reaches x, so an x of 0 or less gives column 0.
i32 TextLineColumnAt(const TextMetrics* metrics, const char* line, i32 length, f32 x) {
    // The same sums as TextLineDistance, one byte at a time.
    const char* end = line + length;
    f32 closed = 0.0f;  // finished runs and tabs
    f32 run = 0.0f;
    bool in_run = false;
    f32 width = 0.0f;      // distance up to the bytes taken so far
    f32 last_byte = 0.0f;  // what the last byte taken added
    i32 taken = 0;
    while (taken < length && width < x) {
        f32 previous = width;
        i32 bytes = 1;
        if (line[taken] == '\t') {
            if (in_run) closed += run + metrics->scale;
            run = 0.0f;
            in_run = false;
            closed += metrics->tab_advance;
            width = closed;
        } else {
            run += TextGlyphAdvance(metrics, line + taken, end, &bytes);
            in_run = true;
            width = closed + run + metrics->scale;
        }
        last_byte = width - previous;
        taken += bytes;
    }
    // A multi-byte glyph's byte count can carry taken past the line's length.
    if (taken > length) taken = length;
    i32 column = taken;
    // For "ab" with glyphs 7 wide and a scale of 1, the widths are 8 and then 15. At x = 10 the
    // midpoint of 'b' is 11.5, which is past x, so the column is 1. At x = 12 the column is 2.
    if (taken > 0 && width - last_byte * 0.5f > x) column = taken - 1;
    return column;
}

f32 TextViewTextDistance(const TextView* view, TextPosition position) {
    // A column of 0 or less is 0 wide, so the font is not queried.
    if (position.line < 0 || position.line >= view->line_count || position.column <= 0) return 0.0f;
    TextMetrics metrics = TextMetricsCurrent(view);
    const LineSlice& line = view->lines[position.line];
    return TextLineDistance(&metrics, line.start, line.length, position.column);
}

f32 TextViewLineTop(f32 origin_y, i32 line, f32 line_height) {
    return static_cast<f32>(static_cast<f64>(origin_y) + static_cast<f64>(line) * static_cast<f64>(line_height));
}

// A line height that is zero, negative or NaN returns 0. Every point above the text reports -1,
// and rows beyond the i32 range are capped.
i64 TextViewLineAtY(f32 origin_y, f32 screen_y, f32 line_height) {
    if (!(line_height > 0.0f)) return 0;
    f64 row = floor((static_cast<f64>(screen_y) - static_cast<f64>(origin_y)) / static_cast<f64>(line_height));
    if (row < -1.0) return -1;
    if (row > 2147483647.0) return 2147483647;
    return static_cast<i64>(row);
}

// The position on a row (a line number, below 0 above the text) at an x offset from the content's start.
static TextPosition CoordinatesAt(const TextView* view, i64 row, f32 x) {
    // An empty text, or a line height that is not positive, hits (0, 0).
    if (view->line_count <= 0 || !(view->line_height > 0.0f)) return TextPosition{0, 0};
    // A row past the last line becomes line_count, which has no slice, so its column stays 0 and
    // sanitising moves it to the last line's start.
    i32 line = row < 0 ? 0 : (row >= view->line_count ? view->line_count : static_cast<i32>(row));
    i32 column = 0;
    if (line < view->line_count) {
        TextMetrics metrics = TextMetricsCurrent(view);
        const LineSlice& slice = view->lines[line];
        // Hit-testing measures from the text's start, so the gutter's width is taken off first.
        column = TextLineColumnAt(&metrics, slice.start, slice.length, x - view->text_start);
    }
    return TextViewSanitizeCoordinates(view, TextPosition{line, column});
}

TextPosition TextViewLocalToCoordinates(const TextView* view, ImVec2 local) {
    return CoordinatesAt(view, TextViewLineAtY(0.0f, local.y, view->line_height), local.x);
}

// It reads the current window's content start, so it works only while the view's child window is
// current.
TextPosition TextViewScreenToCoordinates(const TextView* view, ImVec2 screen) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImVec2 origin = window->DC.CursorStartPos;
    return CoordinatesAt(view, TextViewLineAtY(origin.y, screen.y, view->line_height), screen.x - origin.x);
}
