// Rectangles of the main window's areas.
#include "ui/areas/area_layout.h"

AreaSplits AreaSplitsDefault() { return AreaSplits{0.35f, 0.5f, 0.75f}; }

static f32 clamp_ratio(f32 v, f32 fallback) {
    // NaN fails every comparison, so without this test it would pass both bounds below unchanged;
    // v == v is false only for NaN.
    if (!(v == v)) return fallback;  // NaN
    if (v < kAreaSplitMin) return kAreaSplitMin;
    if (v > 1.0f - kAreaSplitMin) return 1.0f - kAreaSplitMin;
    return v;
}

void AreaSplitsClamp(AreaSplits* splits) {
    AreaSplits d = AreaSplitsDefault();
    splits->lower = clamp_ratio(splits->lower, d.lower);
    splits->upper_right = clamp_ratio(splits->upper_right, d.upper_right);
    splits->lower_right = clamp_ratio(splits->lower_right, d.lower_right);
}

// Splits a length at `share` of it for the second part, leaving `gap` between the two; whole pixels.
static void split(f32 length, f32 share, f32 gap, f32* first, f32* second) {
    // A length no longer than the gap gives 0 to both parts instead of a negative size.
    f32 usable = length > gap ? length - gap : 0.0f;
    // Adding 0.5 and truncating rounds the second part to whole pixels; length 1000, gap 4, share
    // 0.35 gives usable 996, 348.6 + 0.5 truncated to 349, and first 647.
    f32 b = (f32)(i32)(usable * share + 0.5f);
    *second = b;
    *first = usable - b;
}

void AreaLayoutCompute(const AreaSplits* splits, f32 x, f32 y, f32 w, f32 h, f32 gap, AreaRect out[kAreaCount]) {
    f32 upper_h, lower_h, source_w, disasm_w, left_w, right_w;
    split(h, splits->lower, gap, &upper_h, &lower_h);
    split(w, splits->upper_right, gap, &source_w, &disasm_w);
    split(w, splits->lower_right, gap, &left_w, &right_w);
    // Both upper areas share upper_h and both lower ones share lower_h, while each row splits the
    // width by its own ratio, so the two vertical seams can differ.
    f32 lower_y = y + upper_h + gap;
    out[kAreaSource] = AreaRect{x, y, source_w, upper_h};
    out[kAreaDisassembly] = AreaRect{x + source_w + gap, y, disasm_w, upper_h};
    out[kAreaLowerLeft] = AreaRect{x, lower_y, left_w, lower_h};
    out[kAreaLowerRight] = AreaRect{x + left_w + gap, lower_y, right_w, lower_h};
}
