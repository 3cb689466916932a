// What tells the main loop that a frame is not the last one a change needs, on frames of a context without a
// device: the draw data's fingerprint, and the library's work that the next frame finishes.
#include <gtest/gtest.h>

#include <functional>

#include "app/frame_settle.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/imgui_test_context.h"

namespace {

// One frame of the library drawing what draw() draws; the fingerprint of its draw data.
u64 Frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    return DrawDataFingerprint(ImGui::GetDrawData());
}

void Plain(const char* text) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("plain");
    ImGui::TextUnformatted(text);
    ImGui::End();
}

}  // namespace

TEST(DrawDataFingerprint, TheSamePictureGivesTheSameFingerprintAndAnyChangeAnother) {
    HeadlessImGui gui;
    Frame([] { Plain("0x00001000"); });  // the window's first frames lay it out
    Frame([] { Plain("0x00001000"); });
    u64 first = Frame([] { Plain("0x00001000"); });
    EXPECT_NE(first, 0u);
    EXPECT_EQ(Frame([] { Plain("0x00001000"); }), first);
    // One digit of a text of the same length, a window one pixel further, a clip rectangle, another colour.
    EXPECT_NE(Frame([] { Plain("0x00002000"); }), first);
    EXPECT_NE(Frame([] {
                  ImGui::SetNextWindowPos(ImVec2(11, 10));
                  ImGui::SetNextWindowSize(ImVec2(300, 200));
                  ImGui::Begin("plain");
                  ImGui::TextUnformatted("0x00001000");
                  ImGui::End();
              }),
              first);
    EXPECT_NE(Frame([] {
                  Plain("0x00001000");
                  ImGui::GetForegroundDrawList()->PushClipRect(ImVec2(0, 0), ImVec2(5, 5));
                  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xFF0000FF);
                  ImGui::GetForegroundDrawList()->PopClipRect();
              }),
              Frame([] {
                  Plain("0x00001000");
                  ImGui::GetForegroundDrawList()->PushClipRect(ImVec2(0, 0), ImVec2(6, 6));
                  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xFF0000FF);
                  ImGui::GetForegroundDrawList()->PopClipRect();
              }));
    EXPECT_NE(Frame([] {
                  Plain("0x00001000");
                  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xFF0000FF);
              }),
              Frame([] {
                  Plain("0x00001000");
                  ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), 0xFF00FF00);
              }));
    EXPECT_EQ(Frame([] { Plain("0x00001000"); }), first);
    EXPECT_EQ(DrawDataFingerprint(nullptr), 0u);
}

// Each case asks in one frame (the poke) for something the library finishes in the next: that frame wants the
// next one, the frames after it settle and want none, and so do the quiet frames before.
TEST(LibraryWantsNextFrame, WorkLeftForTheNextFrameAndNoneOnceItIsDone) {
    HeadlessImGui gui;
    enum Phase { kQuiet, kPoke, kAfter };
    static Phase phase;
    struct Case {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"the keyboard focus set on a field",
         [] {
             Plain("field");
             ImGui::Begin("plain");
             static char text[16];
             if (phase == kPoke) ImGui::SetKeyboardFocusHere();
             ImGui::InputText("##field", text, sizeof(text));
             ImGui::End();
         }},
        {"a tab chosen for its bar",
         [] {
             Plain("tabs");
             ImGui::Begin("plain");
             if (ImGui::BeginTabBar("bar")) {
                 if (ImGui::BeginTabItem("one")) ImGui::EndTabItem();
                 if (ImGui::BeginTabItem("two", nullptr, phase == kPoke ? ImGuiTabItemFlags_SetSelected : 0))
                     ImGui::EndTabItem();
                 ImGui::EndTabBar();
             }
             ImGui::End();
         }},
        {"a popup opened after its place in the frame",
         [] {
             Plain("popup");
             ImGui::Begin("plain");
             if (ImGui::BeginPopup("menu")) {
                 ImGui::TextUnformatted("item");
                 if (phase == kQuiet) ImGui::CloseCurrentPopup();
                 ImGui::EndPopup();
             }
             if (phase == kPoke) ImGui::OpenPopup("menu");
             ImGui::End();
         }},
        {"a window appearing that fits its contents",
         [] {
             Plain("appearing");
             if (phase == kQuiet) return;
             ImGui::Begin("fitted", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
             ImGui::TextUnformatted("contents of some width");
             ImGui::End();
         }},
    };
    for (const Case& c : cases) {
        phase = kQuiet;
        for (int i = 0; i < 4; i++) Frame(c.draw);
        EXPECT_FALSE(LibraryWantsNextFrame()) << c.what << ": before";
        phase = kPoke;
        Frame(c.draw);
        EXPECT_TRUE(LibraryWantsNextFrame()) << c.what;
        phase = kAfter;
        int frames = 0;
        do {
            Frame(c.draw);
        } while (LibraryWantsNextFrame() && ++frames < 10);
        EXPECT_LT(frames, 10) << c.what << ": the frames never settle";
        phase = kQuiet;
        for (int i = 0; i < 4; i++) Frame(c.draw);
    }
}
