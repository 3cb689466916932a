#pragma once
// A text view drawn in a host window of a renderer-less Dear ImGui context, with an AppState.
#include <string>

#include "../session/session_fixture.h"
#include "foundation/fnv1a.h"
#include "imgui_harness.h"
#include "text_view_fixture.h"
#include "ui/text_view/text_view_draw.h"

inline const char* const kPath = "Z:\\src\\view.c";

// The height of a child window's visible content, as the view reads it.
inline f32 TextViewVisibleHeightFor(ImGuiWindow* w) { return w->ContentRegionRect.Max.y - w->Pos.y + w->Scroll.y; }

class TextViewHostTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        TextViewInit(&view);
        key = fnv1a_path(kPath, nullptr);
        palette = TextViewPaletteFromSettings(settings);
    }
    void TearDown() override {
        TextViewDestroy(&view);
        SessionTest::TearDown();
    }
    // The view in a host window at (0, 0) of the given size.
    void Body(ImVec2 size = ImVec2(600.0f, 400.0f)) {
        BeginHostWindow(ImVec2(0.0f, 0.0f), size);
        TextViewRender(&view, app, key, "TextEditor", &palette, &requests, show_previous_next, show_address,
                       show_code_bytes, ImVec2(0.0f, 0.0f), false);
        ImGui::End();
        requests = TextViewPopupRequests{};
    }
    void Frame(ImVec2 size = ImVec2(600.0f, 400.0f)) {
        harness.Frame([&] { Body(size); });
    }
    ImGuiWindow* Child() { return FindWindowStartingWith("Host/TextEditor"); }
    // Screen position of a line's top and of the text's start, from the last frame.
    ImVec2 Origin() { return Child()->DC.CursorStartPos; }
    ImVec2 LineCentre(i32 line, f32 x_offset) {
        ImVec2 o = Origin();
        return ImVec2(o.x + x_offset, o.y + (static_cast<f32>(line) + 0.5f) * view.line_height);
    }

    ImGuiHarness harness;
    TextView view;
    u32 key = 0;
    TextViewPalette palette;
    TextViewPopupRequests requests{};
    bool show_previous_next = false;
    bool show_address = false;
    bool show_code_bytes = false;
};

