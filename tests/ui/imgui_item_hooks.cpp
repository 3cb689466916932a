// The item hooks of a copy of the library built with them: each item goes to the harness that owns
// the context. Linked only into tests built against such a copy.
#include "tests/ui/imgui_harness.h"

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* context, const ImRect& rect, ImGuiID id) {
    if (context->TestEngine) static_cast<ImGuiHarness*>(context->TestEngine)->OnItemAdd(rect, id);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* context, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (!context->TestEngine) return;
    static_cast<ImGuiHarness*>(context->TestEngine)
        ->OnItemInfo(id, label, (flags & ImGuiItemStatusFlags_Checkable) != 0, (flags & ImGuiItemStatusFlags_Checked) != 0);
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
