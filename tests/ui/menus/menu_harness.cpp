/*
 * Runs a Dear ImGui context with no renderer frame by frame and records every item the library
 * adds, so tests can find items by label or id and drive them with simulated mouse and keys. The
 * library's item hooks reach OnItemAdd, which appends to current_, and OnItemInfo, which fills in
 * the label and check state of that entry. Frame then swaps current_ into items_, so lookups and
 * clicks always work from the last finished frame. Hooks fire only once the constructor has set
 * TestEngine to the harness, and input set through io() is seen by the next Frame.
 */
#include "menu_harness.h"

#include <windows.h>

#include <string.h>

// The library's test hooks: this test's copy of the library is built with them.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* context, const ImRect& rect, ImGuiID id) {
    // Forwards only once the constructor has stored the harness in TestEngine; until then the hook
    // does nothing.
    if (context->TestEngine) static_cast<MenuHarness*>(context->TestEngine)->OnItemAdd(rect, id);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* context, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (context->TestEngine) static_cast<MenuHarness*>(context->TestEngine)->OnItemInfo(id, label, flags);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }

MenuHarness::MenuHarness() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the font atlas, which NewFrame requires; the pixels are never uploaded anywhere.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Pairs of ImGuiKey index and virtual-key code; KeysDown is indexed by these codes, and -1
    // leaves keypad Enter unmapped.
    const int keys[][2] = {
        {ImGuiKey_Tab, VK_TAB},       {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
        {ImGuiKey_UpArrow, VK_UP},    {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_PageUp, VK_PRIOR},
        {ImGuiKey_PageDown, VK_NEXT}, {ImGuiKey_Home, VK_HOME},      {ImGuiKey_End, VK_END},
        {ImGuiKey_Insert, VK_INSERT}, {ImGuiKey_Delete, VK_DELETE},  {ImGuiKey_Backspace, VK_BACK},
        {ImGuiKey_Space, VK_SPACE},   {ImGuiKey_Enter, VK_RETURN},   {ImGuiKey_Escape, VK_ESCAPE},
        {ImGuiKey_KeyPadEnter, -1},   {ImGuiKey_A, 'A'},             {ImGuiKey_C, 'C'},
        {ImGuiKey_V, 'V'},            {ImGuiKey_X, 'X'},             {ImGuiKey_Y, 'Y'},
        {ImGuiKey_Z, 'Z'},
    };
    for (const auto& key : keys) io.KeyMap[key[0]] = key[1];
    // Makes the library call the ItemAdd hook for every item, not only for ids it is already
    // tracking.
    context_->TestEngineHookItems = true;
    context_->TestEngine = this;
}

MenuHarness::~MenuHarness() { ImGui::DestroyContext(context_); }

void MenuHarness::OnItemAdd(const ImRect& rect, ImGuiID id) {
    ImGuiContext& g = *context_;
    ProbedItem item = {};
    item.id = id;
    item.rect = rect;
    // Items added outside any window get an empty window name, which no non-empty prefix in Item
    // matches.
    item.window = g.CurrentWindow ? g.CurrentWindow->Name : "";
    // Counts an item as disabled if either the last item's flags or the flags pushed for the
    // current item carry Disabled.
    item.disabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0 || (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    current_.push_back(item);
}

void MenuHarness::OnItemInfo(ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    // Searches from the end so the entry just added for this id gets the info; info for an id with
    // no entry is dropped.
    for (size_t i = current_.size(); i-- > 0;) {
        if (current_[i].id != id) continue;
        current_[i].label = label ? label : "";
        current_[i].checkable = (flags & ImGuiItemStatusFlags_Checkable) != 0;
        current_[i].checked = (flags & ImGuiItemStatusFlags_Checked) != 0;
        return;
    }
}

void MenuHarness::Frame(const std::function<void()>& body) {
    current_.clear();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    // Keys are released only after Render, so the body saw them held for exactly this one frame;
    // modifiers are cleared the same way.
    for (int key : pressed_) io().KeysDown[key] = false;
    pressed_.clear();
    io().KeyCtrl = io().KeyShift = io().KeyAlt = false;
    // items_ now holds this frame; current_ keeps the old items only until the next Frame clears
    // it.
    items_.swap(current_);
}

void MenuHarness::Frames(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; i++) Frame(body);
}

const ProbedItem* MenuHarness::Item(const char* label, const char* window_prefix) const {
    // Searching backwards makes later items win over earlier ones with the same label.
    for (size_t i = items_.size(); i-- > 0;) {
        const ProbedItem& item = items_[i];
        if (item.label != label) continue;
        // Prefix test: "Edit" matches window "Edit##menu". A window name shorter than the prefix
        // compares unequal and is skipped.
        if (window_prefix && item.window.compare(0, strlen(window_prefix), window_prefix) != 0) continue;
        return &item;
    }
    return nullptr;
}

const ProbedItem* MenuHarness::ItemById(ImGuiID id) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].id == id) return &items_[i];
    return nullptr;
}

static ImVec2 Centre(const ImRect& rect) { return ImVec2((rect.Min.x + rect.Max.x) * 0.5f, (rect.Min.y + rect.Max.y) * 0.5f); }

// The item points into items_, which the next Frame swaps out, so its rect is read before any
// frame runs. One click takes three frames (hover, down, up), and clicks = 2 takes five.
bool MenuHarness::ClickId(ImGuiID id, const std::function<void()>& body, int clicks) {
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

bool MenuHarness::Click(const char* label, const std::function<void()>& body, const char* window_prefix) {
    // Where the item stands now: what the last frame did may have moved it.
    Frame(body);
    const ProbedItem* item = Item(label, window_prefix);
    // A label absent from the fresh frame returns false without moving the mouse.
    return item && ClickId(item->id, body);
}

bool MenuHarness::DoubleClick(const char* label, const std::function<void()>& body, const char* window_prefix) {
    Frame(body);
    const ProbedItem* item = Item(label, window_prefix);
    return item && ClickId(item->id, body, 2);
}

// Unlike Click, draws no frame first, so it uses the rectangle from the last frame. Twenty frames
// at 1/60 s keep the mouse still for about a third of a second.
bool MenuHarness::Hover(const char* label, const std::function<void()>& body, const char* window_prefix) {
    const ProbedItem* item = Item(label, window_prefix);
    if (!item) return false;
    io().MousePos = Centre(item->rect);
    Frames(20, body);
    return true;
}

void MenuHarness::Type(const char* text, const std::function<void()>& body) {
    // The characters are queued and reach the focused widget during the next NewFrame.
    io().AddInputCharactersUTF8(text);
    Frame(body);
}

void MenuHarness::Press(int virtual_key, const std::function<void()>& body, bool ctrl, bool shift) {
    // Indexed by virtual-key code through KeyMap; pressed_ lets Frame release the key and its
    // modifiers after the first frame.
    io().KeysDown[virtual_key] = true;
    io().KeyCtrl = ctrl;
    io().KeyShift = shift;
    pressed_.push_back(virtual_key);
    Frame(body);
    // The release is seen in a frame of its own, so that a second press of the same key counts.
    Frame(body);
}

ImGuiID MenuHarness::IdPath(ImGuiID seed, std::initializer_list<const char*> labels) {
    ImGuiID id = seed;
    // Chains the hashes as nested PushID(const char*) calls do: {"File", "Open"} gives
    // ImHashStr("Open", 0, ImHashStr("File", 0, seed)).
    for (const char* label : labels) id = ImHashStr(label, 0, id);
    return id;
}

ImGuiID MenuHarness::IdPath(ImGuiWindow* window, std::initializer_list<const char*> labels) {
    // A null window seeds the chain with 0.
    return IdPath(window ? window->ID : 0, labels);
}

ImGuiID MenuHarness::IdOfInt(ImGuiID seed, int value) { return ImHashData(&value, sizeof(value), seed); }

// Hashes the pointer's own bytes, not the data it points to, as PushID(const void*) does.
ImGuiID MenuHarness::IdOfPointer(ImGuiID seed, const void* pointer) { return ImHashData(&pointer, sizeof(pointer), seed); }

ImGuiWindow* MenuHarness::Window(const char* name_prefix) {
    // Reads the current context through GImGui, not context_.
    ImGuiContext& g = *GImGui;
    size_t n = strlen(name_prefix);
    for (int i = 0; i < g.Windows.Size; i++)
        if (strncmp(g.Windows[i]->Name, name_prefix, n) == 0 && g.Windows[i]->Active) return g.Windows[i];
    return nullptr;
}

void BeginMenuHost() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Covers the whole main viewport, as the frame driver's host window does; every call must be
    // closed by EndMenuHost.
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("DockSpace", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoNavFocus);
}

void EndMenuHost() { ImGui::End(); }
