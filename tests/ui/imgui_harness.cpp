#include "imgui_harness.h"

#include <windows.h>

#include <string.h>

ImGuiHarness::ImGuiHarness() {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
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
    io.ClipboardUserData = this;
    // The tests read exact shapes: no anti-aliasing fringes.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
}

void ImGuiHarness::SetClipboard(void* user, const char* text) { static_cast<ImGuiHarness*>(user)->clipboard_ = text; }

const char* ImGuiHarness::GetClipboard(void* user) { return static_cast<ImGuiHarness*>(user)->clipboard_.c_str(); }

ImGuiHarness::~ImGuiHarness() { ImGui::DestroyContext(context_); }

void ImGuiHarness::Frame(const std::function<void()>& body) {
    ImGui::NewFrame();
    body();
    ImGui::Render();
    for (int key : pressed_) io().KeysDown[key] = false;
    pressed_.clear();
}

void ImGuiHarness::Frames(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; i++) Frame(body);
}

void ImGuiHarness::MoveMouse(ImVec2 position) { io().MousePos = position; }

void ImGuiHarness::SetButton(int button, bool down) { io().MouseDown[button] = down; }

void ImGuiHarness::PressKey(int virtual_key) {
    io().KeysDown[virtual_key] = true;
    pressed_.push_back(virtual_key);
}

void ImGuiHarness::SetModifiers(bool ctrl, bool shift, bool alt) {
    io().KeyCtrl = ctrl;
    io().KeyShift = shift;
    io().KeyAlt = alt;
}

void ImGuiHarness::Click(ImVec2 position, const std::function<void()>& body, int button) {
    MoveMouse(position);
    SetButton(button, true);
    Frame(body);
    SetButton(button, false);
    Frame(body);
}

bool ImGuiHarness::ClickMenuItem(const char* label, const std::function<void()>& body) {
    ImGuiContext& g = *GImGui;
    if (!g.OpenPopupStack.Size || !g.OpenPopupStack.back().Window) return false;
    ImGuiWindow* popup = g.OpenPopupStack.back().Window;
    const ImGuiID id = popup->GetID(label);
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
        if (v.col == colour && v.uv.x == glyph->U0 && v.uv.y == glyph->V0) out.push_back(v.pos.x - glyph->X0);
    }
    return out;
}

ImGuiWindow* FindWindowStartingWith(const char* prefix) {
    ImGuiContext& g = *GImGui;
    size_t n = strlen(prefix);
    for (int i = 0; i < g.Windows.Size; i++) {
        if (strncmp(g.Windows[i]->Name, prefix, n) == 0) return g.Windows[i];
    }
    return nullptr;
}
