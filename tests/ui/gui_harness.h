#pragma once
// A renderer-less Dear ImGui for the windows' drawing tests: the platform layer's key map, a
// clipboard of its own, frames drawn by a callback, and keys, characters and the mouse fed in as
// the platform layer feeds them.
#include <windows.h>

#include <functional>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/imgui_test_context.h"

class GuiHarness {
public:
    GuiHarness() {
        ImGuiIO& io = ImGui::GetIO();
        const int keys[][2] = {{ImGuiKey_Tab, VK_TAB},       {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
                               {ImGuiKey_UpArrow, VK_UP},    {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_PageUp, VK_PRIOR},
                               {ImGuiKey_PageDown, VK_NEXT}, {ImGuiKey_Home, VK_HOME},      {ImGuiKey_End, VK_END},
                               {ImGuiKey_Insert, VK_INSERT}, {ImGuiKey_Delete, VK_DELETE},  {ImGuiKey_Backspace, VK_BACK},
                               {ImGuiKey_Space, VK_SPACE},   {ImGuiKey_Enter, VK_RETURN},   {ImGuiKey_Escape, VK_ESCAPE},
                               {ImGuiKey_A, 'A'},            {ImGuiKey_C, 'C'},             {ImGuiKey_V, 'V'},
                               {ImGuiKey_X, 'X'},            {ImGuiKey_Y, 'Y'},             {ImGuiKey_Z, 'Z'}};
        for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* user, const char* text) { static_cast<GuiHarness*>(user)->clipboard = text; };
        io.GetClipboardTextFn = [](void* user) { return static_cast<GuiHarness*>(user)->clipboard.c_str(); };
        io.DisplaySize = ImVec2(1200.0f, 900.0f);
    }
    // One frame: the keys pressed for it go down at its start and up before the next one.
    void Frame(const std::function<void()>& draw) {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        for (int key : pressed_) io.KeysDown[key] = false;
        pressed_.clear();
        io.MouseDown[0] = io.MouseDown[1] = false;
    }
    void Frames(int count, const std::function<void()>& draw) {
        for (int i = 0; i < count; i++) Frame(draw);
    }
    // A key that goes down in the next frame (with its character, when it types one).
    void Press(int virtual_key, unsigned character = 0) {
        ImGuiIO& io = ImGui::GetIO();
        // A key pressed in two frames in a row was up between them for the platform layer: the
        // library learns of that release only in a frame, so it is given here.
        io.KeysDownDuration[virtual_key] = -1.0f;
        io.KeysDown[virtual_key] = true;
        pressed_.push_back(virtual_key);
        if (character) io.AddInputCharacter(character);
    }
    void Modifiers(bool ctrl, bool shift, bool alt) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeyAlt = alt;
    }
    // A press of a mouse button at a point in the next frame.
    void Click(ImVec2 at, int button = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[button] = true;
    }
    void MoveMouse(ImVec2 at) { ImGui::GetIO().MousePos = at; }
    static ImGuiWindow* Window(const char* name) { return ImGui::FindWindowByName(name); }
    // The first window whose name begins with the prefix (child windows are named "Parent/child_id").
    static ImGuiWindow* WindowStartingWith(const char* prefix) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (strncmp(w->Name, prefix, strlen(prefix)) == 0) return w;
        return nullptr;
    }

    std::string clipboard;

private:
    HeadlessImGui gui_;
    std::vector<int> pressed_;
};
