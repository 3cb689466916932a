#include "ui/code/source_tab_order.h"

#include "imgui.h"
#include "imgui_internal.h"
#include "session/views/source_file.h"

u32 SourceTabsInOrder(SourceFilePool* pool, SourceFile** out, u32 capacity) {
    SourceFile* tail = pool->open_list;
    while (tail && tail->next) tail = tail->next;
    u32 count = 0;
    for (SourceFile* f = tail; f && count < capacity; f = f->previous) out[count++] = f;
    return count;
}

// The open file whose tab has the id, or null (another window's tab, or a file closed meanwhile).
static SourceFile* FileOfTab(SourceFile* const* files, const ImGuiID* ids, u32 count, ImGuiID id) {
    for (u32 i = 0; i < count; i++) {
        if (ids[i] == id) return files[i];
    }
    return nullptr;
}

// Relinks the open list so that its tail is files[0] and its head files[count - 1].
static void RelinkFromLeft(SourceFilePool* pool, SourceFile* const* files, u32 count) {
    TicketLockGuard guard(&pool->lock);
    SourceFile* head = nullptr;
    for (u32 i = 0; i < count; i++) {
        SourceFile* f = files[i];
        f->next = head;
        f->previous = nullptr;
        if (head) head->previous = f;
        head = f;
    }
    pool->open_list = head;
}

void SourceTabsKeepOrder(SourceFilePool* pool) {
    ImGuiContext& g = *GImGui;
    ImGuiTabBar* bar = g.CurrentTabBar;
    if (!bar) return;
    static SourceFile* files[kSourceFilePoolSize];
    static ImGuiID ids[kSourceFilePoolSize];
    u32 count = SourceTabsInOrder(pool, files, kSourceFilePoolSize);
    // A tab's id is its label's in the tab bar's id scope, which is the current one here.
    for (u32 i = 0; i < count; i++) ids[i] = ImGui::GetID(files[i]->label);

    if (pool->tab_order_request) {
        pool->tab_order_request = 0;
        // The files that have a tab, in the list's order; the files' slots in the strip, left to right,
        // take them in that order (a swap only moves a tab not yet placed further right).
        static ImGuiID wanted[kSourceFilePoolSize];
        u32 wanted_count = 0;
        for (u32 i = 0; i < count; i++) {
            if (ImGui::TabBarFindTabByID(bar, ids[i])) wanted[wanted_count++] = ids[i];
        }
        u32 next = 0;
        for (int t = 0; t < bar->Tabs.Size && next < wanted_count; t++) {
            if (!FileOfTab(files, ids, count, bar->Tabs[t].ID)) continue;
            ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, wanted[next++]);
            if (tab != &bar->Tabs[t]) ImSwap(*tab, bar->Tabs[t]);
        }
        return;
    }
    // The strip's order, as the user left it.
    static SourceFile* shown[kSourceFilePoolSize];
    u32 shown_count = 0;
    bool differs = false;
    for (int t = 0; t < bar->Tabs.Size && shown_count < count; t++) {
        SourceFile* f = FileOfTab(files, ids, count, bar->Tabs[t].ID);
        if (!f) continue;
        differs = differs || f != files[shown_count];
        shown[shown_count++] = f;
    }
    // Only a strip that shows every open file says where each one stands.
    if (differs && shown_count == count) RelinkFromLeft(pool, shown, count);
}
