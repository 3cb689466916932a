/*
 * Builds a Dear ImGui context with no renderer and drives it one frame at a time, for tests of the
 * program's windows. Input goes onto the IO record before a frame, and Frame runs NewFrame, the
 * test's body and Render. During a frame the library's item hooks append each item to current_
 * (OnItemAdd) and then fill in its label and check state (OnItemInfo). Frame's swap makes that
 * list the one Item, ItemById and the label-based clicks search. The free functions read a
 * window's draw list or find windows by name prefix.
 */
#include "imgui_harness.h"

#include <windows.h>

#include <string.h>

ImGuiHarness::ImGuiHarness() {
    IMGUI_CHECKVERSION();
    // The context is created before any other ImGui call; the destructor destroys this same
    // pointer.
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    // A fixed step makes timed behaviour repeatable: Hover's 20 frames are exactly one third of a
    // second.
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Building the font atlas here lets NewFrame run without a renderer having uploaded it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // KeysDown is indexed by virtual-key code, as the platform layer fills it; -1 leaves keypad
    // Enter unmapped.
    const int keys[][2] = {
        {ImGuiKey_Tab, VK_TAB},       {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
        {ImGuiKey_UpArrow, VK_UP},    {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_PageUp, VK_PRIOR},
        {ImGuiKey_PageDown, VK_NEXT}, {ImGuiKey_Home, VK_HOME},      {ImGuiKey_End, VK_END},
        {ImGuiKey_Insert, VK_INSERT}, {ImGuiKey_Delete, VK_DELETE},  {ImGuiKey_Backspace, VK_BACK},
        {ImGuiKey_Space, VK_SPACE},   {ImGuiKey_Enter, VK_RETURN},   {ImGuiKey_Escape, VK_ESCAPE},
        {ImGuiKey_KeyPadEnter, -1},   {ImGuiKey_A, 'A'},             {ImGuiKey_C, 'C'},
        {ImGuiKey_V, 'V'},            {ImGuiKey_X, 'X'},             {ImGuiKey_Y, 'Y'},
        {ImGuiKey_Z, 'Z'},            {ImGuiKey_H, 'H'},             {ImGuiKey_J, 'J'},
        {ImGuiKey_K, 'K'},            {ImGuiKey_L, 'L'},
    };
    for (const auto& key : keys) io.KeyMap[key[0]] = key[1];
    io.SetClipboardTextFn = SetClipboard;
    io.GetClipboardTextFn = GetClipboard;
    // Both clipboard callbacks get the harness back through this pointer, so copies land in
    // clipboard_.
    io.ClipboardUserData = this;
    // The tests read exact shapes: no anti-aliasing fringes.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    // Read only by a library built with its item hooks.
    context_->TestEngineHookItems = true;
    // Registering the harness as the test engine is what lets the hooks reach OnItemAdd and
    // OnItemInfo.
    context_->TestEngine = this;
}

void ImGuiHarness::SetClipboard(void* user, const char* text) { static_cast<ImGuiHarness*>(user)->clipboard_ = text; }

const char* ImGuiHarness::GetClipboard(void* user) { return static_cast<ImGuiHarness*>(user)->clipboard_.c_str(); }

ImGuiHarness::~ImGuiHarness() { ImGui::DestroyContext(context_); }

void ImGuiHarness::Frame(const std::function<void()>& body) {
    // Only this frame's items are kept; after the swap, current_ holds the old list until the next
    // frame clears it.
    current_.clear();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    // Keys are released after Render, but mouse buttons stay as set until SetButton changes them.
    for (int key : pressed_) io().KeysDown[key] = false;
    pressed_.clear();
    items_.swap(current_);
}

void ImGuiHarness::Frames(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; i++) Frame(body);
}

void ImGuiHarness::MoveMouse(ImVec2 position) { io().MousePos = position; }

void ImGuiHarness::SetButton(int button, bool down) { io().MouseDown[button] = down; }

void ImGuiHarness::PressKey(int virtual_key, unsigned character) {
    // The platform layer saw the key go up between two presses in a row; the library learns of that
    // release only in a frame, so it is given here.
    io().KeysDownDuration[virtual_key] = -1.0f;
    io().KeysDown[virtual_key] = true;
    pressed_.push_back(virtual_key);
    if (character) io().AddInputCharacter(character);
}

void ImGuiHarness::SetModifiers(bool ctrl, bool shift, bool alt) {
    io().KeyCtrl = ctrl;
    io().KeyShift = shift;
    io().KeyAlt = alt;
}

// The button is down for exactly one frame and up in the next, which the library reads as a press
// and a release.
void ImGuiHarness::Click(ImVec2 position, const std::function<void()>& body, int button) {
    MoveMouse(position);
    SetButton(button, true);
    Frame(body);
    SetButton(button, false);
    Frame(body);
}

bool ImGuiHarness::ClickMenuItem(const char* label, const std::function<void()>& body) {
    ImGuiContext& g = *GImGui;
    // Returns false when no popup is open or the top entry has no window yet.
    if (!g.OpenPopupStack.Size || !g.OpenPopupStack.back().Window) return false;
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    const ImGuiID id = popup->GetID(label);
    // Steps 20 px in from the popup's left edge, 2 px at a time, drawing a frame at each step
    // until the label's id is hovered. A 100 px popup takes up to 50 frames.
    for (ImVec2 at(popup->Pos.x + 20.0f, popup->Pos.y); at.y < popup->Pos.y + popup->Size.y; at.y += 2.0f) {
        MoveMouse(at);
        Frame(body);
        if (g.HoveredId == id) {
            Click(at, body);
            return true;
        }
    }
    return false;
}

std::vector<DrawnVertex> WindowVertices(ImGuiWindow* window) {
    std::vector<DrawnVertex> out;
    // A null window gives an empty list rather than an error.
    if (!window) return out;
    const ImDrawList* list = window->DrawList;
    for (int i = 0; i < list->VtxBuffer.Size; i++) {
        const ImDrawVert& v = list->VtxBuffer[i];
        out.push_back(DrawnVertex{v.pos, v.uv, v.col});
    }
    return out;
}

std::vector<float> GlyphOrigins(ImGuiWindow* window, unsigned int character, ImU32 colour) {
    std::vector<float> out;
    if (!window) return out;
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(character));
    const ImDrawList* list = window->DrawList;
    // A glyph is a quad whose first vertex has the glyph's top-left texture corner.
    for (int i = 0; i < list->VtxBuffer.Size; i++) {
        const ImDrawVert& v = list->VtxBuffer[i];
        // Subtracting the glyph's X0 turns the quad's left edge into the pen position. For
        // example, a vertex at x 101 with X0 1 gives 100.
        if (v.col == colour && v.uv.x == glyph->U0 && v.uv.y == glyph->V0) out.push_back(v.pos.x - glyph->X0);
    }
    return out;
}

// Unlike ImGuiHarness::Window, this also returns windows that were not drawn in the last frame.
ImGuiWindow* FindWindowStartingWith(const char* prefix) {
    ImGuiContext& g = *GImGui;
    size_t n = strlen(prefix);
    for (int i = 0; i < g.Windows.Size; i++) {
        if (strncmp(g.Windows[i]->Name, prefix, n) == 0) return g.Windows[i];
    }
    return nullptr;
}

void ImGuiHarness::OnItemAdd(const ImRect& rect, ImGuiID id) {
    ImGuiContext& g = *context_;
    ProbedItem item = {};
    item.id = id;
    item.rect = rect;
    item.window = g.CurrentWindow ? g.CurrentWindow->Name : "";
    // A disabled flag on either the item just added or the current item-flag stack marks the item
    // disabled.
    item.disabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0 || (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    current_.push_back(item);
}

void ImGuiHarness::OnItemInfo(ImGuiID id, const char* label, bool checkable, bool checked) {
    // Searching from the end gives the info to the latest item with this id, and an unmatched id
    // is ignored.
    for (size_t i = current_.size(); i-- > 0;) {
        if (current_[i].id != id) continue;
        current_[i].label = label ? label : "";
        current_[i].checkable = checkable;
        current_[i].checked = checked;
        return;
    }
}

const ProbedItem* ImGuiHarness::Item(const char* label, const char* window_prefix) const {
    // Searches the last frame's items from the end, so a later item with the same label wins. The
    // prefix is matched only against the start of the window name.
    for (size_t i = items_.size(); i-- > 0;) {
        const ProbedItem& item = items_[i];
        if (item.label != label) continue;
        if (window_prefix && item.window.compare(0, strlen(window_prefix), window_prefix) != 0) continue;
        return &item;
    }
    return nullptr;
}

const ProbedItem* ImGuiHarness::ItemById(ImGuiID id) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].id == id) return &items_[i];
    return nullptr;
}

static ImVec2 Centre(const ImRect& rect) { return ImVec2((rect.Min.x + rect.Max.x) * 0.5f, (rect.Min.y + rect.Max.y) * 0.5f); }

// The rectangle comes from the last frame. Each click is a press frame and a release frame after
// one hover frame, so a double click takes five frames.
bool ImGuiHarness::ClickId(ImGuiID id, const std::function<void()>& body, int clicks) {
    const ProbedItem* item = ItemById(id);
    if (!item) return false;
    io().MousePos = Centre(item->rect);
    Frame(body);  // hovered first, as a real mouse would be
    for (int i = 0; i < clicks; i++) {
        io().MouseDown[0] = true;
        Frame(body);
        io().MouseDown[0] = false;
        Frame(body);
    }
    return true;
}

bool ImGuiHarness::Click(const char* label, const std::function<void()>& body, const char* window_prefix) {
    // Where the item stands now: what the last frame did may have moved it.
    Frame(body);
    const ProbedItem* item = Item(label, window_prefix);
    return item && ClickId(item->id, body);
}

bool ImGuiHarness::DoubleClick(const char* label, const std::function<void()>& body, const char* window_prefix) {
    Frame(body);
    const ProbedItem* item = Item(label, window_prefix);
    return item && ClickId(item->id, body, 2);
}

// No frame is drawn first, so the rectangle is the one from the last frame.
bool ImGuiHarness::Hover(const char* label, const std::function<void()>& body, const char* window_prefix) {
    const ProbedItem* item = Item(label, window_prefix);
    if (!item) return false;
    io().MousePos = Centre(item->rect);
    Frames(20, body);
    return true;
}

void ImGuiHarness::Type(const char* text, const std::function<void()>& body) {
    // The queued characters go to whichever widget has keyboard focus in this one frame.
    io().AddInputCharactersUTF8(text);
    Frame(body);
}

void ImGuiHarness::Press(int virtual_key, const std::function<void()>& body, bool ctrl, bool shift, bool alt) {
    SetModifiers(ctrl, shift, alt);
    PressKey(virtual_key);
    Frame(body);
    // Modifiers are cleared before the release frame, so they do not stay on into later presses.
    SetModifiers(false, false, false);
    // The release is seen in a frame of its own, so that a second press of the same key counts.
    Frame(body);
}

ImGuiID ImGuiHarness::IdPath(ImGuiID seed, std::initializer_list<const char*> labels) {
    ImGuiID id = seed;
    // Each label is hashed with the previous id as its seed, as pushing the labels in turn does.
    // For example, the window id, then "Menu", then the item's label.
    for (const char* label : labels) id = ImHashStr(label, 0, id);
    return id;
}

ImGuiID ImGuiHarness::IdPath(ImGuiWindow* window, std::initializer_list<const char*> labels) {
    return IdPath(window ? window->ID : 0, labels);
}

ImGuiID ImGuiHarness::IdOfInt(ImGuiID seed, int value) { return ImHashData(&value, sizeof(value), seed); }

// The pointer's own bytes are hashed, not what it points to.
ImGuiID ImGuiHarness::IdOfPointer(ImGuiID seed, const void* pointer) { return ImHashData(&pointer, sizeof(pointer), seed); }

ImGuiWindow* ImGuiHarness::Window(const char* name_prefix) {
    ImGuiContext& g = *GImGui;
    size_t n = strlen(name_prefix);
    for (int i = 0; i < g.Windows.Size; i++)
        if (strncmp(g.Windows[i]->Name, name_prefix, n) == 0 && g.Windows[i]->Active) return g.Windows[i];
    return nullptr;
}

void BeginHostWindow(ImVec2 position, ImVec2 size) {
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    // The flags keep the window fixed and free of a title bar; the caller closes it with
    // ImGui::End.
    ImGui::Begin("Host", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
}

void BeginMenuHost() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    // NoBringToFrontOnFocus keeps this full-display window behind the windows drawn over it.
    ImGui::Begin("DockSpace", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavFocus);
}

void EndMenuHost() { ImGui::End(); }
