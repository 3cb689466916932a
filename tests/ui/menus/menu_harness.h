#pragma once
// A Dear ImGui context without a renderer in which the menus, the toolbar and the dialogs are drawn and
// driven as a user drives them: every item the library adds is recorded (through the library's test
// hooks, compiled into this test's own copy of the library) with its window, rectangle, label and
// state, so that a test finds an item by its label, clicks it, types into it and reads whether it is
// enabled or checked. Keys are virtual-key codes, as the program's platform layer maps them.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

struct ProbedItem {
    ImGuiID id;
    ImRect rect;
    std::string window;  // the name of the window that holds it
    std::string label;   // as the widget was given it (with any "##" part); empty when unknown
    bool disabled;
    bool checkable;
    bool checked;
};

class MenuHarness {
public:
    MenuHarness();
    ~MenuHarness();
    MenuHarness(const MenuHarness&) = delete;
    MenuHarness& operator=(const MenuHarness&) = delete;

    // One frame: NewFrame, the body, Render; keys pressed for the frame are released afterwards and
    // the items of the frame replace those of the one before.
    void Frame(const std::function<void()>& body);
    void Frames(int count, const std::function<void()>& body);

    // The last frame's item with that label (in a window whose name begins with the prefix, when
    // given); null when none. Later items win over earlier ones with the same label.
    const ProbedItem* Item(const char* label, const char* window_prefix = nullptr) const;
    const ProbedItem* ItemById(ImGuiID id) const;
    const std::vector<ProbedItem>& Items() const { return items_; }

    // Moves the mouse to the item's centre, presses and releases the left button (two frames). False
    // when the item was not drawn in the last frame.
    bool Click(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    bool ClickId(ImGuiID id, const std::function<void()>& body, int clicks = 1);
    bool DoubleClick(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    // Rests the mouse on the item for a few frames (menus open their submenus so).
    bool Hover(const char* label, const std::function<void()>& body, const char* window_prefix = nullptr);
    // Types the text (one frame) into the item with the keyboard focus.
    void Type(const char* text, const std::function<void()>& body);
    // A key down for one frame (with the modifiers given), then a frame with it up.
    void Press(int virtual_key, const std::function<void()>& body, bool ctrl = false, bool shift = false);
    void MoveMouse(ImVec2 position) { io().MousePos = position; }

    // The id of an item drawn in the window under the given path of pushed labels (the last one the
    // item's own label), as the library computes it.
    static ImGuiID IdPath(ImGuiWindow* window, std::initializer_list<const char*> labels);
    static ImGuiID IdPath(ImGuiID seed, std::initializer_list<const char*> labels);
    // The id an integer pushed with ImGui::PushID(int) makes under the seed (a pointer: IdOfPointer).
    static ImGuiID IdOfInt(ImGuiID seed, int value);
    static ImGuiID IdOfPointer(ImGuiID seed, const void* pointer);
    static ImGuiWindow* Window(const char* name_prefix);

    ImGuiIO& io() { return ImGui::GetIO(); }
    ImGuiContext* context() { return context_; }

    // Library hooks (called from inside the library).
    void OnItemAdd(const ImRect& rect, ImGuiID id);
    void OnItemInfo(ImGuiID id, const char* label, ImGuiItemStatusFlags flags);

private:
    ImGuiContext* context_;
    std::vector<ProbedItem> items_;    // the last frame's
    std::vector<ProbedItem> current_;  // the frame being drawn
    std::vector<int> pressed_;
};

// The host of the main menu bar as the frame driver draws it: a full-display window with a menu bar.
void BeginMenuHost();
void EndMenuHost();
