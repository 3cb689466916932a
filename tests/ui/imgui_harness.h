#pragma once
// A Dear ImGui context without a renderer for the windows', menus' and dialogs' tests: frames are
// built and their draw lists inspected; mouse and keyboard input are set on the IO record before each
// frame as the program's platform layer sets them (virtual-key codes in the key map). Built against a
// copy of the library with its item hooks (and imgui_item_hooks.cpp), the harness also records every
// item the library adds, with its window, rectangle, label and state, so that a test finds an item by
// its label, clicks it, types into it and reads whether it is enabled or checked.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

// An item recorded by the library's item hooks.
struct ProbedItem {
    ImGuiID id;
    ImRect rect;
    std::string window;  // the name of the window that holds it
    std::string label;   // as the widget was given it (with any "##" part); empty when unknown
    bool disabled;
    bool checkable;
    bool checked;
};

class ImGuiHarness {
public:
    ImGuiHarness();
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // One frame: NewFrame, the body, Render. Keys pressed for this frame are released afterwards, and
    // the items recorded in the frame replace those of the one before.
    void Frame(const std::function<void()>& body);
    // Frames until the library's clock has passed the seconds (at 60 frames a second).
    void Frames(int count, const std::function<void()>& body);

    // Input for the next frame.
    void MoveMouse(ImVec2 position);
    void SetButton(int button, bool down);
    // Down for the next frame (typing the character, when one is given); a key pressed in two frames
    // in a row counts as two presses.
    void PressKey(int virtual_key, unsigned character = 0);
    void SetModifiers(bool ctrl, bool shift, bool alt);

    // A click: the press in one frame and the release in the next.
    void Click(ImVec2 position, const std::function<void()>& body, int button = 0);
    // Clicks the item of the open popup whose label is given, after moving the mouse down the popup until
    // the item is hovered; false when no point of the popup hovers it.
    bool ClickMenuItem(const char* label, const std::function<void()>& body);

    // The last frame's recorded item with that label (in a window whose name begins with the prefix, when
    // given); null when none. Later items win over earlier ones with the same label.
    const ProbedItem* Item(const char* label, const char* window_prefix = nullptr) const;
    const ProbedItem* ItemById(ImGuiID id) const;
    const std::vector<ProbedItem>& Items() const { return items_; }

    // Moves the mouse to the recorded item's centre, presses and releases the left button (two frames).
    // False when the item was not drawn in the last frame.
    bool Click(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    bool ClickId(ImGuiID id, const std::function<void()>& body, int clicks = 1);
    bool DoubleClick(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    // Rests the mouse on the recorded item for a few frames (menus open their submenus so).
    bool Hover(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    // Types the text (one frame) into the item with the keyboard focus.
    void Type(const char* text, const std::function<void()>& body);
    // A key down for one frame with exactly the modifiers given, then a frame with it and them up (so
    // that the same key next is a new press).
    void Press(int virtual_key, const std::function<void()>& body, bool ctrl = false, bool shift = false,
               bool alt = false);

    // The id of an item drawn in the window under the given path of pushed labels (the last one the
    // item's own label), as the library computes it.
    static ImGuiID IdPath(ImGuiWindow* window, std::initializer_list<const char*> labels);
    static ImGuiID IdPath(ImGuiID seed, std::initializer_list<const char*> labels);
    // The id an integer pushed with ImGui::PushID(int) makes under the seed (a pointer: IdOfPointer).
    static ImGuiID IdOfInt(ImGuiID seed, int value);
    static ImGuiID IdOfPointer(ImGuiID seed, const void* pointer);
    // The active window whose name begins with the prefix.
    static ImGuiWindow* Window(const char* name_prefix);

    // Item hooks (called from inside a library built with them).
    void OnItemAdd(const ImRect& rect, ImGuiID id);
    void OnItemInfo(ImGuiID id, const char* label, bool checkable, bool checked);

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
    std::vector<ProbedItem> items_;    // the last frame's
    std::vector<ProbedItem> current_;  // the frame being drawn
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

// A fixed untitled window "Host" at the position and size, for a test's drawing; ImGui::End closes it.
void BeginHostWindow(ImVec2 position, ImVec2 size);

// The host of the main menu bar as the frame driver draws it: a full-display window with a menu bar.
void BeginMenuHost();
void EndMenuHost();
