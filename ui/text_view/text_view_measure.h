#pragma once
// Measuring the view's text with the current font of the user-interface library. One rule serves
// drawing, measuring and hit-testing, so the cursor, the selection and the mouse agree with the
// drawn text: runs of bytes between tabs are measured glyph by glyph, a run that ends adds the
// font's scale, and a tab always advances by tab size x the width of a space + the scale (no tab stops).
#include "imgui.h"
#include "session/views/text_view.h"

struct TextMetrics {
    ImFont* font;
    f32 font_size;
    f32 scale;        // the current font size divided by the font's own size
    f32 space;        // width of " "
    f32 tab_advance;  // tab size x space + scale
};

// The metrics of the current font for a view's tab size (a tab size of 0 counts as 1).
TextMetrics TextMetricsCurrent(const TextView* view);
// The width of the glyph whose first byte is at `at`, and the bytes it spans (at least 1). A line
// feed or carriage return is 0 wide.
f32 TextGlyphAdvance(const TextMetrics* metrics, const char* at, const char* end, i32* out_bytes);
// The width of a text's glyphs (no run rule: labels, line numbers).
f32 TextMeasureWidth(const TextMetrics* metrics, const char* text);
// The pixel width of a line's bytes from its start up to a column (at most the line's length).
f32 TextLineDistance(const TextMetrics* metrics, const char* line, i32 length, i32 column);
// The column that an x offset from the text's start falls on: the last column whose distance is
// below x, one less when x lies in the left half of the byte before it.
i32 TextLineColumnAt(const TextMetrics* metrics, const char* line, i32 length, f32 x);

// The pixel width of the position's line up to its column with the current font; 0 for a line outside
// the text.
f32 TextViewTextDistance(const TextView* view, TextPosition position);
// The position under a point given relative to the view's content origin (the start of its content,
// moving with the scroll); sanitised.
TextPosition TextViewLocalToCoordinates(const TextView* view, ImVec2 local);
// The screen y of a line's top in a view whose content begins at origin_y. Made in doubles: a long text's
// origin lies far above the window (3 million lines of 19 pixels: 57 million pixels), where floats are 4
// pixels apart, and lines summed in floats would stand unevenly and the mouse would hit the wrong one.
f32 TextViewLineTop(f32 origin_y, i32 line, f32 line_height);
// The line whose band holds the screen y, by the same rule (below 0 above the text); 0 for a line height
// that is not positive.
i64 TextViewLineAtY(f32 origin_y, f32 screen_y, f32 line_height);
// The position under a screen point, inside the view's child window (during its render).
TextPosition TextViewScreenToCoordinates(const TextView* view, ImVec2 screen);
