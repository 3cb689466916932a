#pragma once
// A Dear ImGui context without a renderer for the windows' tests: frames are built and their draw
// lists inspected; mouse and keyboard input are set on the IO record before each frame as the
// program's platform layer sets them (virtual-key codes in the key map).
#include <functional>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

class ImGuiHarness {
public:
    ImGuiHarness();
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // One frame: NewFrame, the body, Render. Keys pressed for this frame are released afterwards.
    void Frame(const std::function<void()>& body);
    // Frames until the library's clock has passed the seconds (at 60 frames a second).
    void Frames(int count, const std::function<void()>& body);

    // Input for the next frame.
    void MoveMouse(ImVec2 position);
    void SetButton(int button, bool down);
    void PressKey(int virtual_key);  // down for one frame
    void SetModifiers(bool ctrl, bool shift, bool alt);

    // A click: the press in one frame and the release in the next.
    void Click(ImVec2 position, const std::function<void()>& body, int button = 0);
    // Clicks the item of the open popup whose label is given, after moving the mouse down the popup until
    // the item is hovered; false when no point of the popup hovers it.
    bool ClickMenuItem(const char* label, const std::function<void()>& body);

    ImGuiIO& io() { return ImGui::GetIO(); }
    // What the windows put on the clipboard last (the library's clipboard functions are the harness's).
    const std::string& clipboard() const { return clipboard_; }
    ImGuiContext* context() { return context_; }

private:
    static void SetClipboard(void* user, const char* text);
    static const char* GetClipboard(void* user);
    ImGuiContext* context_;
    std::vector<int> pressed_;
    std::string clipboard_;
};

// A vertex of the last frame's draw data.
struct DrawnVertex {
    ImVec2 pos;
    ImVec2 uv;
    ImU32 col;
};
// Every vertex of the named window's draw list (a child window's name is "Parent/child_XXXXXXXX").
std::vector<DrawnVertex> WindowVertices(ImGuiWindow* window);
// The screen x of the left edge of every drawn glyph of a character in a colour, in drawing order.
std::vector<float> GlyphOrigins(ImGuiWindow* window, unsigned int character, ImU32 colour);
// The window whose name starts with the text (the first in creation order).
ImGuiWindow* FindWindowStartingWith(const char* prefix);
