// The text view drawn on a Dear ImGui context without a renderer: tab widths that agree between
// drawing, measuring and hit-testing, only the visible lines drawn, the gutter's discs, flash and
// arrows, the current line, scrolling to the cursor and the smooth scroll.
#include <math.h>

#include <algorithm>

#include <string>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/model/session_text.h"
#include "text_view_host.h"
#include "ui/text_view/text_view_measure.h"

namespace {

using TextViewRenderTest = TextViewHostTest;

// Vertices of the child's draw list in a colour at a distance from a centre.
int RingCount(ImGuiWindow* window, ImVec2 centre, float radius, ImU32 colour) {
    int count = 0;
    for (const DrawnVertex& v : WindowVertices(window)) {
        float d = sqrtf((v.pos.x - centre.x) * (v.pos.x - centre.x) + (v.pos.y - centre.y) * (v.pos.y - centre.y));
        if (v.col == colour && fabsf(d - radius) < 0.15f) count++;
    }
    return count;
}

int ColourCount(ImGuiWindow* window, ImU32 colour) {
    int count = 0;
    for (const DrawnVertex& v : WindowVertices(window)) count += v.col == colour ? 1 : 0;
    return count;
}

TEST_F(TextViewRenderTest, TabsAreDrawnMeasuredAndHitTestedAlike) {
    SetViewText(&view, "a\tbc\t\td\n\tx\nq\t\n");
    for (i32 tab_spacing : {4, 2, 7}) {
        SCOPED_TRACE(tab_spacing);
        settings->TextTabSpacing = tab_spacing;
        Frame();
        ASSERT_EQ(static_cast<u32>(tab_spacing), view.tab_size);
        TextMetrics m = TextMetricsCurrent(&view);
        EXPECT_FLOAT_EQ(static_cast<f32>(tab_spacing) * m.space + m.scale, m.tab_advance);
        const LineSlice& line0 = view.lines[0];
        auto D = [&](i32 line, i32 column) {
            return TextLineDistance(&m, view.lines[line].start, view.lines[line].length, column);
        };
        // A tab advances by the same width wherever it stands.
        EXPECT_FLOAT_EQ(m.tab_advance, D(0, 2) - D(0, 1));
        EXPECT_FLOAT_EQ(m.tab_advance, D(0, 5) - D(0, 4));
        EXPECT_FLOAT_EQ(m.tab_advance, D(0, 6) - D(0, 5));
        EXPECT_FLOAT_EQ(m.tab_advance, D(1, 1));
        EXPECT_FLOAT_EQ(TextViewTextDistance(&view, Pos(0, 6)), D(0, 6));
        EXPECT_EQ(0.0f, TextViewTextDistance(&view, Pos(9, 2)));

        // Drawn: the first glyph of each run stands at its measured distance (the library floors the
        // run's position), a glyph inside a run at most the scale before it.
        ImGuiWindow* child = Child();
        ASSERT_NE(nullptr, child);
        const f32 text_x = Origin().x + view.text_start;
        auto drawn = [&](unsigned int c) {
            std::vector<float> xs = GlyphOrigins(child, c, palette.text);
            return xs.size() == 1 ? xs[0] : -1000.0f;
        };
        EXPECT_NEAR(text_x, drawn('a'), 1.0f);
        EXPECT_NEAR(text_x + D(0, 2), drawn('b'), 1.0f);
        EXPECT_NEAR(text_x + D(0, 3) - m.scale, drawn('c'), 1.0f);
        EXPECT_NEAR(text_x + D(0, 6), drawn('d'), 1.0f);
        EXPECT_NEAR(text_x + D(1, 1), drawn('x'), 1.0f);

        // Hit-tested: a point just right of a column's measured position gives that column.
        for (i32 line = 0; line < view.line_count; line++) {
            for (i32 k = 0; k < view.lines[line].length; k++) {
                if (D(line, k + 1) - D(line, k) < 0.6f) continue;  // a line feed has no width
                ImVec2 local(view.text_start + D(line, k) + 0.3f, (static_cast<f32>(line) + 0.5f) * view.line_height);
                EXPECT_EQ(PositionText(Pos(line, k)), PositionText(TextViewLocalToCoordinates(&view, local)))
                    << "line " << line << " column " << k;
            }
        }
        EXPECT_POS(Pos(0, 0), TextViewLocalToCoordinates(&view, ImVec2(2.0f, 1.0f)));  // left of the text
        EXPECT_POS(Pos(0, line0.length), TextViewLocalToCoordinates(&view, ImVec2(5000.0f, 1.0f)));
        EXPECT_POS(Pos(2, 0), TextViewLocalToCoordinates(&view, ImVec2(0.0f, 900.0f)));  // below the text
    }
}

TEST_F(TextViewRenderTest, OnlyTheVisibleLinesAreDrawnAndTheWidestLineIsMeasuredOnce) {
    std::string text;
    for (int i = 0; i < 100000; i++) text += "line " + std::to_string(i) + "\n";
    SetViewText(&view, text);
    Frame();
    Frame();  // the content size of a frame shows in the next
    const i32 page = static_cast<i32>(TextViewVisibleHeightFor(Child()) / view.line_height);
    EXPECT_EQ(0, view.first_drawn_line);
    EXPECT_LE(view.last_drawn_line, page + 1);
    EXPECT_GE(view.last_drawn_line, page - 1);
    EXPECT_FLOAT_EQ(100000.0f * view.line_height, Child()->ContentSize.y);

    TextViewSetCursor(&view, Pos(60000, 0));
    Frame();
    Frame();
    EXPECT_LE(view.first_drawn_line, 60000);
    EXPECT_GE(view.last_drawn_line, 60000);
    EXPECT_LE(view.last_drawn_line - view.first_drawn_line, page + 1);

    ASSERT_GT(view.widest_line, 0.0f);
    view.widest_line = 1234.5f;  // cached: not measured again
    Frame();
    EXPECT_EQ(1234.5f, view.widest_line);
    SetViewText(&view, "short\n");
    EXPECT_EQ(0.0f, view.widest_line);
    Frame();
    EXPECT_GT(view.widest_line, 0.0f);
    EXPECT_LT(view.widest_line, 100.0f);
}

// The end of a text of 3 million lines lies 57 million pixels down its content, where floats are 4 pixels
// apart: its lines stand evenly (each a line's height below the one before), and a point on a line hits it.
TEST_F(TextViewRenderTest, TheLinesAtTheEndOfAVeryLongTextStandEvenly) {
    const i32 count = 3000000;
    std::string text;
    text.reserve(static_cast<size_t>(count) * 2);
    for (i32 i = 0; i < count; i++) text += "x\n";
    SetViewText(&view, text);
    Frame();
    TextViewSetCursor(&view, Pos(count - 1, 0));
    for (int i = 0; i < 3; i++) Frame();
    ASSERT_GE(view.last_drawn_line, count - 1);
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* glyph = font->FindGlyph('x');
    std::vector<float> tops;
    for (const DrawnVertex& v : WindowVertices(Child())) {
        if (v.col == palette.text && v.uv.x == glyph->U0 && v.uv.y == glyph->V0) tops.push_back(v.pos.y);
    }
    ASSERT_GE(tops.size(), 10u);
    std::sort(tops.begin(), tops.end());
    for (size_t i = 1; i < tops.size(); i++) EXPECT_FLOAT_EQ(view.line_height, tops[i] - tops[i - 1]) << i;
    // The rule the drawing and the mouse share, far down the text.
    const f32 origin = 40.0f - static_cast<f32>(count - 20) * view.line_height;
    for (i32 line = count - 20; line < count; line++) {
        const f32 top = TextViewLineTop(origin, line, view.line_height);
        EXPECT_FLOAT_EQ(view.line_height, TextViewLineTop(origin, line + 1, view.line_height) - top) << line;
        EXPECT_EQ(line, TextViewLineAtY(origin, top + 1.0f, view.line_height));
        EXPECT_EQ(line, TextViewLineAtY(origin, top + view.line_height - 1.0f, view.line_height));
    }
}

TEST_F(TextViewRenderTest, BreakpointDiscsShowTheBreakpointsState) {
    SetViewText(&view, "one\ntwo\nthree\nfour\n");
    Breakpoint* bp = BreakpointNewSourceLine(app, kPath, 2, nullptr, 0);
    ASSERT_NE(nullptr, bp);
    const u32 id = bp->id;
    // Where a bound record was bound.
    bp->resolved_path = SessionCopyString(kPath);
    bp->resolved_path_hash = key;
    bp->resolved_line = 2;
    Frame();
    const f32 r = view.line_height * 0.33f;
    const ImVec2 centre(Origin().x + r * 1.7f, Origin().y + 1.5f * view.line_height);
    struct Case {
        const char* name;
        u8 enabled;
        u32 resolution;
        ImU32 outer;
        ImU32 inner;
    };
    const Case cases[] = {
        {"enabled", 1, kResolutionBound, kGutterWhite, kGutterRed},
        {"enabled without a run", 1, kResolutionNotBound, kGutterWhite, kGutterRed},
        {"disabled", 0, kResolutionBound, kGutterRed, kGutterWhite},
        {"pending", 1, kResolutionPending, kGutterHalfWhite, kGutterHalfRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Breakpoint* b = BreakpointFindById(&app->breakpoints, id);
        b->enabled = c.enabled;
        b->resolution = c.resolution;
        Frame();
        ImGuiWindow* child = Child();
        EXPECT_GT(RingCount(child, centre, r * 1.1f, c.outer), 0);
        EXPECT_GT(RingCount(child, centre, r, c.inner), 0);
        EXPECT_EQ(0, RingCount(child, centre, r * 1.1f, c.inner));
        // Only line 2 has a disc.
        const ImVec2 other(centre.x, centre.y + view.line_height);
        EXPECT_EQ(0, RingCount(child, other, r, c.inner));
        EXPECT_EQ(c.resolution == kResolutionPending ? 1u : 0u, GlyphOrigins(child, '?', kGutterPendingMark).size());
    }
}

TEST_F(TextViewRenderTest, AHitBreakpointFlashesYellowThenPinkThenRed) {
    const struct {
        f32 timer;
        ImU32 colour;
    } table[] = {{0.1f, kGutterFlashYellow},  {0.0901f, kGutterFlashYellow}, {0.09f, kGutterFlashPink},
                 {0.05f, kGutterFlashPink},   {0.01f, kGutterFlashPink},     {0.0099f, kGutterRed},
                 {0.0f, kGutterRed},          {-0.5f, kGutterRed}};
    for (const auto& row : table) {
        view.flash_timer = row.timer;
        view.flash_breakpoint_id = 7;
        EXPECT_EQ(row.colour, TextViewFlashColour(&view, 7)) << row.timer;
        EXPECT_EQ(kGutterRed, TextViewFlashColour(&view, 8)) << row.timer;
    }
    view.flash_timer = 0.1f;
    const f32 expected[] = {-0.2f, -0.5f, -0.8f, -1.0f, -1.0f};
    for (f32 e : expected) {
        TextViewAdvanceFlash(&view, 0.3f);
        EXPECT_NEAR(e, view.flash_timer, 1e-5f);
    }

    // Drawn: frames of 5 ms, 50 ms and 40 ms after the hit.
    SetViewText(&view, "a\nb\n");
    Breakpoint* bp = BreakpointNewSourceLine(app, kPath, 1, nullptr, 0);
    TextViewFlashBreakpoint(&view, bp->id);
    const struct {
        f32 delta;
        ImU32 inner;
    } frames[] = {{0.005f, kGutterFlashYellow}, {0.05f, kGutterFlashPink}, {0.04f, kGutterRed}, {0.02f, kGutterRed}};
    for (const auto& f : frames) {
        harness.io().DeltaTime = f.delta;
        Frame();
        const f32 r = view.line_height * 0.33f;
        const ImVec2 centre(Origin().x + r * 1.7f, Origin().y + 0.5f * view.line_height);
        EXPECT_GT(RingCount(Child(), centre, r, f.inner), 0) << view.flash_timer;
    }
    EXPECT_EQ(0u, view.flash_breakpoint_id);  // cleared once the timer ran out
}

TEST_F(TextViewRenderTest, LocationMarksDrawOutlinedArrowsTheRunToDiscAndTheExceptionLine) {
    SetViewText(&view, "a\nb\nc\nd\ne\n");
    app->stop_mark = LocationMark{key, 2, 0};
    app->selected_frame_mark = LocationMark{key, 3, 0};
    app->exception_mark = LocationMark{key, 4, 0};
    app->run_to_mark = LocationMark{key, 5, 0};
    LocationMark elsewhere{fnv1a_path("Z:\\other.c", nullptr), 1, 0};
    app->target_state = kTargetStopped;
    Frame();
    ImGuiWindow* child = Child();
    const f32 lh = view.line_height;
    const f32 arrow_x = Origin().x + view.character_width;
    auto arrows = [&](ImU32 colour) { return GlyphOrigins(child, 0xE002, colour); };
    ASSERT_EQ(1u, arrows(kGutterStopArrow).size());
    EXPECT_NEAR(arrow_x, arrows(kGutterStopArrow)[0], 1.0f);
    EXPECT_EQ(1u, arrows(kGutterSelectedFrameArrow).size());
    EXPECT_EQ(1u, arrows(kGutterExceptionArrow).size());
    EXPECT_EQ(27u, arrows(kGutterArrowOutline).size());  // nine outline copies for each arrow
    const f32 r = lh * 0.33f;
    EXPECT_GT(RingCount(child, ImVec2(Origin().x + r * 1.7f, Origin().y + 4.5f * lh), r, kGutterStopArrow), 0);
    EXPECT_GT(RingCount(child, ImVec2(Origin().x + r * 1.7f, Origin().y + 4.5f * lh), r * 1.1f, kGutterWhite), 0);
    // The exception line is filled half-transparent red across the visible width.
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const DrawnVertex& v : WindowVertices(child)) {
        if (v.col != kGutterHalfRed) continue;
        min_x = fminf(min_x, v.pos.x), max_x = fmaxf(max_x, v.pos.x);
        min_y = fminf(min_y, v.pos.y), max_y = fmaxf(max_y, v.pos.y);
    }
    EXPECT_NEAR(Origin().x, min_x, 0.5f);
    EXPECT_NEAR(child->InnerRect.Max.x, max_x, 0.5f);
    EXPECT_NEAR(Origin().y + 3.0f * lh, min_y, 0.5f);
    EXPECT_NEAR(Origin().y + 4.0f * lh, max_y, 0.5f);

    // Marks of another file draw nothing here.
    app->stop_mark = elsewhere;
    app->selected_frame_mark = elsewhere;
    app->exception_mark = elsewhere;
    app->run_to_mark = elsewhere;
    Frame();
    EXPECT_TRUE(arrows(kGutterStopArrow).empty());
    EXPECT_EQ(0, ColourCount(Child(), kGutterHalfRed));
    EXPECT_EQ(0, ColourCount(Child(), kGutterStopArrow));
}

TEST_F(TextViewRenderTest, TheCurrentLineIsFilledOnlyWithoutASelection) {
    SetViewText(&view, "alpha\nbeta\n");
    view.cursor = Pos(1, 2);
    Frame();
    EXPECT_GT(ColourCount(Child(), palette.current_line), 0);
    EXPECT_EQ(0, ColourCount(Child(), palette.current_line_focused));
    EXPECT_GT(ColourCount(Child(), palette.current_line_edge), 0);
    // Focused: a click into the view.
    harness.Click(LineCentre(1, view.text_start + 2.0f), [&] { Body(); });
    Frame();
    EXPECT_GT(ColourCount(Child(), palette.current_line_focused), 0);
    EXPECT_EQ(0, ColourCount(Child(), palette.current_line));
    // A selection replaces the current-line fill with the selection's.
    TextViewSetSelection(&view, Pos(0, 1), Pos(1, 1), kSelectionNormal);
    Frame();
    EXPECT_EQ(0, ColourCount(Child(), palette.current_line_focused));
    EXPECT_GT(ColourCount(Child(), palette.selection), 0);
    EXPECT_GT(view.selection_bounds[2], view.selection_bounds[0]);
}

TEST_F(TextViewRenderTest, TheCursorIsScrolledIntoViewAndASmoothScrollEndsOnItsTarget) {
    std::string text;
    for (int i = 0; i < 200; i++) text += "x\n";
    SetViewText(&view, text);
    Frame();
    const f32 lh = view.line_height;
    const f32 visible = TextViewVisibleHeightFor(Child());

    // Below the view, not centred: the line ends two lines above the bottom edge.
    TextViewSetCursor(&view, Pos(150, 0));
    EXPECT_EQ(1, view.ensure_visible_pending);
    Frame();
    Frame();
    EXPECT_NEAR(152.0f * lh - visible, Child()->Scroll.y, 1.0f);
    // Above the view, not centred: one line above the cursor's line at the top.
    TextViewSetCursor(&view, Pos(40, 0));
    Frame();
    Frame();
    EXPECT_NEAR(39.0f * lh, Child()->Scroll.y, 1.0f);
    // Strictly inside the view a centred request does not scroll.
    TextViewSetCursor(&view, Pos(45, 0));
    TextViewEnsureCursorVisible(&view, true);
    Frame();
    EXPECT_EQ(0.0f, view.smooth_scroll_time_left);

    // Centred: a smooth scroll to the line less half a page, over 0.085 s, ending exactly there.
    TextViewSetCursor(&view, Pos(120, 0));
    TextViewEnsureCursorVisible(&view, true);
    harness.io().DeltaTime = 0.02f;
    Frame();
    const i32 lines = static_cast<i32>(floorf(visible / lh));
    const f32 target = (120.0f - static_cast<f32>(lines) * 0.5f) * lh;
    EXPECT_FLOAT_EQ(target, view.smooth_scroll_target);
    EXPECT_GT(view.smooth_scroll_time_left, 0.0f);
    f32 previous = Child()->Scroll.y;
    for (int i = 0; i < 8; i++) {
        Frame();
        EXPECT_GE(Child()->Scroll.y, previous);
        previous = Child()->Scroll.y;
    }
    EXPECT_EQ(0.0f, view.smooth_scroll_time_left);
    EXPECT_NEAR(target, Child()->Scroll.y, 1.0f);  // the library keeps whole pixels
}

TEST_F(TextViewRenderTest, ACursorHiddenBehindTheGutterComesBackRightOfIt) {
    std::string line(400, 'w');
    SetViewText(&view, line + "\nshort\n");
    Frame();
    TextViewSetCursor(&view, Pos(0, 380));
    Frame();
    Frame();
    ImGuiWindow* child = Child();
    ASSERT_GT(child->Scroll.x, 0.0f);
    auto cursor_screen_x = [&]() { return Origin().x + view.text_start + TextViewTextDistance(&view, view.cursor); };
    EXPECT_LE(cursor_screen_x() + view.character_width, child->InnerRect.Max.x);
    EXPECT_GE(cursor_screen_x(), child->InnerRect.Min.x + view.text_start);
    // Far left, but not at the line's start: visible right of the gutter, not under it.
    TextViewSetCursor(&view, Pos(0, 30));
    Frame();
    Frame();
    EXPECT_GE(cursor_screen_x(), child->InnerRect.Min.x + view.text_start);
    EXPECT_LE(cursor_screen_x(), child->InnerRect.Min.x + view.text_start + 8.0f);
}

}  // namespace
