// Whether the frame just drawn needs another: its picture changed, or the library finishes its work next frame.
#include "app/frame_settle.h"

#include <string.h>

#include "imgui.h"
#include "imgui_internal.h"

namespace {

constexpr u64 kMixPrime = 0x100000001B3ull;

// Folds bytes into the fingerprint eight at a time: a frame's draw data is a megabyte or more, which byte by
// byte would cost a millisecond per frame. Each step (xor, an odd multiplier, a shift folding the high half
// down) is a bijection, so two runs that differ in a single word always give two fingerprints.
u64 MixBytes(u64 h, const void* data, u64 size) {
    const u8* p = static_cast<const u8*>(data);
    for (; size >= 8; p += 8, size -= 8) {
        u64 word;
        memcpy(&word, p, 8);
        h = (h ^ word) * kMixPrime;
        h ^= h >> 32;
    }
    u64 tail = 0;
    memcpy(&tail, p, size);
    h = (h ^ tail ^ (size << 56)) * kMixPrime;
    return h ^ (h >> 32);
}

u64 MixWord(u64 h, u64 word) { return MixBytes(h, &word, sizeof(word)); }

bool TabBarUnsettled(const ImGuiTabBar* bar, int frame) {
    if (bar->CurrFrameVisible < frame) return false;
    return bar->NextSelectedTabId != 0 || bar->ReorderRequestTabId != 0 || bar->WantLayout ||
           bar->ScrollingAnim != bar->ScrollingTarget;
}

}  // namespace

u64 DrawDataFingerprint(const ImDrawData* data) {
    if (!data || !data->Valid) return 0;
    u64 h = 0xCBF29CE484222325ull;
    h = MixBytes(h, &data->DisplayPos, sizeof(data->DisplayPos));
    h = MixBytes(h, &data->DisplaySize, sizeof(data->DisplaySize));
    h = MixWord(h, static_cast<u64>(data->CmdListsCount));
    for (int n = 0; n < data->CmdListsCount; n++) {
        const ImDrawList* list = data->CmdLists[n];
        h = MixWord(h, static_cast<u64>(list->VtxBuffer.Size));
        h = MixBytes(h, list->VtxBuffer.Data, static_cast<u64>(list->VtxBuffer.size_in_bytes()));
        h = MixWord(h, static_cast<u64>(list->IdxBuffer.Size));
        h = MixBytes(h, list->IdxBuffer.Data, static_cast<u64>(list->IdxBuffer.size_in_bytes()));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            h = MixBytes(h, &cmd.ClipRect, sizeof(cmd.ClipRect));
            h = MixWord(h, reinterpret_cast<u64>(cmd.TextureId));
            h = MixWord(h, (static_cast<u64>(cmd.VtxOffset) << 32) | cmd.IdxOffset);
            // A callback draws something of its own: its address stands for it.
            h = MixWord(h, (static_cast<u64>(cmd.ElemCount) << 32) ^ reinterpret_cast<u64>(cmd.UserCallback));
        }
    }
    return h ? h : 1;
}

bool LibraryWantsNextFrame() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return false;
    ImGuiContext& g = *context;
    // A focus move or an activation asked for in this frame is resolved by the next one's NewFrame.
    if (g.NavMoveSubmitted || g.NavMoveForwardToNextFrame || g.NavInitRequest || g.NavNextActivateId != 0) return true;
    for (int n = 0; n < g.TabBars.GetMapSize(); n++) {
        const ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar && TabBarUnsettled(bar, g.FrameCount)) return true;
    }
    // A popup opened in this frame after its BeginPopup shows from the next frame on.
    for (const ImGuiPopupData& popup : g.OpenPopupStack)
        if (popup.OpenFrameCount == g.FrameCount && (!popup.Window || !popup.Window->Active)) return true;
    for (const ImGuiWindow* window : g.Windows) {
        if (!window->Active) continue;
        if (window->HiddenFramesCanSkipItems > 0 || window->HiddenFramesCannotSkipItems > 0 ||
            window->HiddenFramesForRenderOnly > 0 || window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0)
            return true;
    }
    return false;
}
