// Plain logic of the window: the areas' rectangles, the clamp to the screen, the style's
// colours and the font sizes.
#include <gtest/gtest.h>

#include <math.h>

#include "app/app_frame.h"
#include "app/main_window.h"
#include "imgui.h"
#include "tests/app/app_fixture.h"
#include "tests/app/imgui_test_context.h"
#include "ui/areas/area_layout.h"

TEST(AreaLayout, TheDefaultSplitsGiveTheDefaultLayout) {
    AreaSplits splits = AreaSplitsDefault();
    AreaRect r[kAreaCount];
    AreaLayoutCompute(&splits, 0.0f, 20.0f, 1000.0f, 800.0f, 0.0f, r);
    // Source 0-50% by 0-65%, disassembly 50-100% by 0-65%, lower left 0-25% and lower right 25-100% below.
    struct {
        u32 area;
        f32 x, y, w, h;
    } expected[] = {{kAreaSource, 0, 20, 500, 520},
                    {kAreaDisassembly, 500, 20, 500, 520},
                    {kAreaLowerLeft, 0, 540, 250, 280},
                    {kAreaLowerRight, 250, 540, 750, 280}};
    for (const auto& e : expected) {
        EXPECT_FLOAT_EQ(r[e.area].x, e.x) << e.area;
        EXPECT_FLOAT_EQ(r[e.area].y, e.y) << e.area;
        EXPECT_FLOAT_EQ(r[e.area].w, e.w) << e.area;
        EXPECT_FLOAT_EQ(r[e.area].h, e.h) << e.area;
    }
}

TEST(AreaLayout, GapsSeparateTheAreasAndNothingOverlaps) {
    AreaSplits splits = AreaSplitsDefault();
    AreaRect r[kAreaCount];
    AreaLayoutCompute(&splits, 0.0f, 0.0f, 1001.0f, 803.0f, 2.0f, r);
    EXPECT_FLOAT_EQ(r[kAreaSource].x + r[kAreaSource].w + 2.0f, r[kAreaDisassembly].x);
    EXPECT_FLOAT_EQ(r[kAreaDisassembly].x + r[kAreaDisassembly].w, 1001.0f);
    EXPECT_FLOAT_EQ(r[kAreaSource].h + 2.0f, r[kAreaLowerLeft].y);
    EXPECT_FLOAT_EQ(r[kAreaLowerLeft].y + r[kAreaLowerLeft].h, 803.0f);
    // A window too small for the gap gives empty areas, not negative ones.
    AreaLayoutCompute(&splits, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, r);
    for (const AreaRect& a : r) {
        EXPECT_GE(a.w, 0.0f);
        EXPECT_GE(a.h, 0.0f);
    }
}

TEST(AreaLayout, RatiosAreClamped) {
    AreaSplits s = {-1.0f, 2.0f, NAN};
    AreaSplitsClamp(&s);
    EXPECT_FLOAT_EQ(s.lower, kAreaSplitMin);
    EXPECT_FLOAT_EQ(s.upper_right, 1.0f - kAreaSplitMin);
    EXPECT_FLOAT_EQ(s.lower_right, 0.75f);
}

TEST(WindowClamp, OffScreenPartsComeBack) {
    struct {
        i32 x, y, w, h, cx, cy, cw, ch;
    } table[] = {
        {-50, 10, 800, 600, 0, 10, 800, 600},
        {1280, 10, 800, 600, 0, 10, 800, 600},   // x at the screen width: back to 0
        {10, 800, 800, 600, 10, 800, 800, 600},  // y at the screen height stays ("> height" only)
        {10, 801, 800, 600, 10, 0, 800, 600},
        {0, -1, 3000, 2000, 0, 0, 1280, 800},
    };
    for (const auto& t : table) {
        i32 x = t.x, y = t.y, w = t.w, h = t.h;
        AppClampWindowRect(1280, 800, &x, &y, &w, &h);
        EXPECT_EQ(x, t.cx);
        EXPECT_EQ(y, t.cy);
        EXPECT_EQ(w, t.cw);
        EXPECT_EQ(h, t.ch);
    }
}

// Placements from the settings on a virtual screen of two monitors, the left one at x -1280.
TEST(WindowPlacementFromSettings, OffScreenHugeNegativeOrTinyIsNotUsed) {
    const i32 d = kWindowPosDefault;
    struct {
        i32 x, y, w, h;
        bool fits;
    } table[] = {
        {d, d, d, d, true},
        {100, 50, 900, 600, true},
        {-1280, 0, 1280, 800, true},         // on the left monitor
        {d, d, 2000000000, 2000000000, false},  // huge
        {100, 50, 2561, 600, false},         // wider than the screen
        {100, 50, -900, 600, false},
        {100, 50, 116, 28, false},           // tiny
        {-1281, 0, 900, 600, false},         // left of the screen
        {1000, 0, 900, 600, true},           // partly off the right edge: the clamp brings it back
        {2400, 0, 900, 600, false},          // no room left on the screen
        {0, 790, 900, 600, false},
        {0, -2147483647, 900, 600, false},
    };
    for (const auto& t : table) {
        WindowPlacement p{t.x, t.y, t.w, t.h, 0};
        EXPECT_EQ(AppPlacementFitsScreen(&p, -1280, 0, 2560, 800), t.fits) << t.x << "," << t.y << " " << t.w << "x" << t.h;
    }
}

static bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

using StyleColours = AppTest;

TEST_F(StyleColours, DarkLightAndOtherValues) {
    AppShell* shell = &g_AppShell;
    ImVec4* c = ImGui::GetStyle().Colors;
    settings->UiStyle = 1;
    AppApplyStyleColours(app, shell);
    EXPECT_TRUE(same(c[ImGuiCol_TabActive], ImVec4(0.44f, 0.57f, 0.75f, 1.0f)));
    EXPECT_TRUE(same(c[ImGuiCol_PlotLines], ImVec4(0.9686f, 0.6314f, 0.6314f, 1.0f)));
    EXPECT_TRUE(same(c[ImGuiCol_TitleBgCollapsed], c[ImGuiCol_TitleBgActive]));
    EXPECT_EQ(shell->applied_style, 1);
    for (const MemoryWindow& w : app->memory_windows) {
        EXPECT_EQ(w.highlight_colour, 0x32FFFFFFu);
        EXPECT_EQ(w.address_emphasis_colour[2], 0.0f);  // yellow
    }
    // Applied once per change: a colour changed by hand stays until the setting changes.
    c[ImGuiCol_PlotLines] = ImVec4(0, 0, 0, 1);
    AppApplyStyleColours(app, shell);
    EXPECT_TRUE(same(c[ImGuiCol_PlotLines], ImVec4(0, 0, 0, 1)));
    settings->UiStyle = 2;
    AppApplyStyleColours(app, shell);
    EXPECT_TRUE(same(c[ImGuiCol_PlotLines], ImVec4(1.0f, 0.0f, 0.2196f, 1.0f)));
    EXPECT_GT(c[ImGuiCol_WindowBg].x, 0.9f);  // light
    EXPECT_TRUE(same(c[ImGuiCol_TitleBgCollapsed], c[ImGuiCol_TitleBgActive]));
    EXPECT_EQ(app->memory_windows[0].highlight_colour, 0x323F3F3Fu);
    // Anything else is dark, with the memory windows' highlights of the light style.
    settings->UiStyle = 3;
    AppApplyStyleColours(app, shell);
    EXPECT_LT(c[ImGuiCol_WindowBg].x, 0.1f);
    EXPECT_EQ(shell->applied_style, 3);
    EXPECT_EQ(app->memory_windows[3].highlight_colour, 0x323F3F3Fu);
    EXPECT_FLOAT_EQ(app->memory_windows[3].address_emphasis_colour[0], 0.3882f);
}

TEST(FontSizes, ScaledAndNeverBelowOnePixel) {
    EXPECT_FLOAT_EQ(AppScaledFontSize(14, 1.5f), 21.0f);
    EXPECT_FLOAT_EQ(AppScaledFontSize(14, 1.0f), 14.0f);
    EXPECT_FLOAT_EQ(AppScaledFontSize(0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(AppScaledFontSize(-5, 2.0f), 1.0f);
}

#include "app/app_resources.h"

using FontRebuild = AppTest;

TEST_F(FontRebuild, IconGlyphsInBothFontsAndTheBuiltInFontForAMissingFile) {
    AppShell* shell = &g_AppShell;
    ASSERT_EQ(AppLoadDataResource(GetModuleHandleW(nullptr), kResourceIconFont, &shell->icon_font_data,
                                  &shell->icon_font_size),
              kResourceLoaded);
    snprintf(settings->ui_font.path, sizeof(settings->ui_font.path), "C:\\no\\such\\font.ttf");
    settings->text_font.size = 0;  // a hand-edited size: clamped, never an assertion
    settings->ui_font.rebuild = 1;
    SourceFile* file = OpenFakeSourceFile("Z:\\a.c", "x\n");
    file->view.widest_line = 100.0f;
    app->disassembly.view.widest_line = 50.0f;
    AppRebuildFonts(app, shell, 1.5f);
    ASSERT_NE(settings->ui_font.font, nullptr);
    ASSERT_NE(shell->default_font, nullptr);
    // Both fall back to the built-in font, added once; the missing file is said on the Output.
    EXPECT_EQ(settings->ui_font.font, shell->default_font);
    EXPECT_EQ(settings->text_font.font, shell->default_font);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    EXPECT_EQ(settings->ui_font.rebuild, 0);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_NE(hooks.output[0].find("ERROR: Unable to open UI font file \"C:\\no\\such\\font.ttf\". Using default font.\n"),
              std::string::npos);
    // The text views measure their lines again.
    EXPECT_EQ(file->view.widest_line, 0.0f);
    EXPECT_EQ(app->disassembly.view.widest_line, 0.0f);
    unsigned char* pixels;
    int w, h;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (ImWchar c = 0xE000; c <= 0xE00F; c++) {
        if (c == 0xE00C) continue;  // in the ranges, without a drawing
        EXPECT_NE(shell->default_font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    }
    // The style's sizes follow the scale.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, ImGuiStyle().FramePadding.x * 1.5f);
}

TEST(Resources, TheShadersAreCompiledBytecode) {
    for (int id : {kResourceVertexShader, kResourcePixelShader}) {
        const void* data;
        u32 size;
        ASSERT_EQ(AppLoadDataResource(GetModuleHandleW(nullptr), id, &data, &size), kResourceLoaded);
        ASSERT_GT(size, 32u);
        EXPECT_EQ(memcmp(data, "DXBC", 4), 0);
        EXPECT_EQ(((const u32*)data)[6], size);  // the container's own size field
    }
    const void* data;
    u32 size;
    EXPECT_EQ(AppLoadDataResource(GetModuleHandleW(nullptr), 999, &data, &size), kResourceNotFound);
    EXPECT_EQ(data, nullptr);
}
