/*
 * Lists running processes in a modal popup and attaches the debugger to the one the user picks.
 * The list is global: a refresh empties it, fills it through an enumeration callback up to
 * kProcessListMax entries, and sorts it. Each frame the dialog draws only rows whose names pass
 * the filter and records their indices in display order. AttachSelectionStep then moves the
 * selection along those rows using the up and down flags from the filter field. Enter, a
 * double-click or the Attach button attaches to the selected entry after storing its name in the
 * app state.
 */
#include "ui/menus/attach_dialog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "foundation/utf8.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/model/session_text.h"

ProcessList g_ProcessList = {{}, 0, -1, 0, 0};

// Created empty on first use and kept for the life of the program, like the list.
static ImGuiTextFilter g_ProcessFilter;

// Compares instead of subtracting, because the difference of two u32 values would wrap and give
// the wrong sign.
int CompareProcessByPid(const void* a, const void* b) {
    u32 x = static_cast<const ProcessListEntry*>(a)->process_id;
    u32 y = static_cast<const ProcessListEntry*>(b)->process_id;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Case-insensitive order; qsort leaves names that compare equal in no fixed order.
int CompareProcessByName(const void* a, const void* b) {
    return _stricmp(static_cast<const ProcessListEntry*>(a)->name, static_cast<const ProcessListEntry*>(b)->name);
}

void ProcessListSort(ProcessList* list) {
    // Sorting moves rows, so an old index would point at another process; the selection is
    // cleared.
    list->selected = -1;
    qsort(list->entries, static_cast<size_t>(list->count), sizeof(ProcessListEntry),
          list->sort_by_id ? CompareProcessByPid : CompareProcessByName);
}

void ProcessListSet(const ProcessListEntry* entries, i32 count) {
    ProcessList* list = &g_ProcessList;
    // The count is clamped: -3 becomes 0, and anything above kProcessListMax becomes
    // kProcessListMax.
    list->count = count < 0 ? 0 : (count > kProcessListMax ? kProcessListMax : count);
    memcpy(list->entries, entries, sizeof(ProcessListEntry) * static_cast<size_t>(list->count));
    // The last byte of each name is forced to 0, so every copied name is terminated.
    for (i32 i = 0; i < list->count; i++) list->entries[i].name[kProcessNameSize - 1] = 0;
    ProcessListSort(list);
}

// Takes one listed process; false once the list is full (the processes beyond are left out).
static bool TakeProcess(void* user, u32 process_id, const wchar_t* base_name) {
    ProcessList* list = static_cast<ProcessList*>(user);
    if (list->count >= kProcessListMax) return false;
    // A base name has at most 259 UTF-16 units: up to three UTF-8 bytes each, cut to the entry.
    char name[kProcessNameSize * 3];
    i32 length = utf8_from_wide(base_name, static_cast<u32>(wcslen(base_name)), name, static_cast<i32>(sizeof(name)));
    // A failed conversion or empty name is skipped, but enumeration continues.
    if (length <= 0) return true;
    ProcessListEntry* entry = &list->entries[list->count++];
    entry->process_id = process_id;
    SessionCopyTextCut(entry->name, sizeof(entry->name), name, static_cast<u64>(length));
    // Returns false when this entry filled the last slot, so the enumeration stops before another
    // call.
    return list->count < kProcessListMax;
}

void RefreshProcessList() {
    ProcessList* list = &g_ProcessList;
    // Emptied first, so a refresh replaces the list rather than appending to it.
    list->count = 0;
    DebugEnumerateProcesses64(TakeProcess, list);
    ProcessListSort(list);
}

void OpenAttachDialog() {
    ImGui::OpenPopup(kAttachDialogName);
    RefreshProcessList();
}

// Walks the shown rows in order. With rows {2,5,7}, selected 5 and down, row 7 follows 5 and
// becomes the selection; with up, 2 does. Up on row 2 sets -1, which is not shown, so the first
// row is returned. Down with nothing selected matches -1 as the previous row and takes row 2. Down
// on row 7 finds no later row and keeps 7.
i32 AttachSelectionStep(const i32* passing, i32 passing_count, i32 selected, bool up, bool down) {
    i32 previous = -1;
    for (i32 i = 0; i < passing_count; i++) {
        i32 row = passing[i];
        if (down && selected == previous) {
            selected = row;
            down = false;
        } else if (up && selected == row) {
            selected = previous;
            up = false;
        }
        previous = row;
    }
    bool shown = false;
    // Checks whether the selection is among the rows that passed the filter.
    for (i32 i = 0; i < passing_count && !shown; i++) shown = passing[i] == selected;
    if (up && selected == -1) return passing_count > 0 ? passing[0] : -1;
    if (down && selected == -1) return passing_count > 0 ? passing[passing_count - 1] : -1;
    // With no key pressed, a selection that is not shown moves to the first shown row, or to -1
    // when no row passes.
    if (!up && !down && !shown) return passing_count > 0 ? passing[0] : -1;
    return selected;
}

u32 AttachToEntry(AppState* app, const ProcessListEntry* entry) {
    // The name is remembered before attaching, cut to the field's size.
    SessionCopyTextCut(app->last_attached_name, sizeof(app->last_attached_name), entry->name, strlen(entry->name));
    return DebugAttachPrompted(app, entry->process_id, 0);
}

static bool ValidSelection(const ProcessList* list) { return list->selected >= 0 && list->selected < list->count; }

void ShowAttachToProcessDialog(AppState* app) {
    ProcessList* list = &g_ProcessList;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The size is set every frame from the main viewport, with ImGuiCond_Always, and the popup
    // cannot be resized.
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.541f, viewport->Size.y * 0.85f), ImGuiCond_Always);
    bool open = true;
    if (!ImGui::BeginPopupModal(kAttachDialogName, &open, ImGuiWindowFlags_NoResize)) return;
    ImGui::TextUnformatted("   ID");
    ImGui::SameLine();
    ImGui::TextUnformatted("Process");
    ImGui::Separator();

    // The filter field takes focus when the dialog appears, so typing filters at once.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    bool up = false;
    bool down = false;
    g_ProcessFilter.Draw("Filter", &up, &down);

    const ImGuiIO& io = ImGui::GetIO();
    // Keypad Enter is checked only when it has a key mapping.
    bool enter = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], false) ||
                 (io.KeyMap[ImGuiKey_KeyPadEnter] >= 0 && ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_KeyPadEnter], false));
    bool attach = enter && ValidSelection(list);

    // The list takes 0.85 of the dialog's height, less when the sort row and the Attach button would
    // not fit below it (the dialog cannot be resized or scrolled to them).
    const ImGuiStyle& style = ImGui::GetStyle();
    // Reserves room for the sort row, the Attach button, three item spacings and one more pixel.
    float footer = style.ItemSpacing.y * 3.0f + 1.0f + ImGui::GetFrameHeightWithSpacing() + ImGui::GetFrameHeight();
    float list_height = ImMin(ImGui::GetWindowHeight() * 0.85f, ImGui::GetContentRegionAvail().y - footer);
    // The child is at least one frame high, even when the footer leaves less room.
    ImGui::BeginChild("attachchild", ImVec2(0.0f, ImMax(list_height, ImGui::GetFrameHeight())), false,
                      ImGuiWindowFlags_NoNav);
    if (list->scroll_to_top) {
        ImGui::SetScrollY(0.0f);
        list->scroll_to_top = 0;
    }
    // Rebuilt every frame: the list indices of the rows that pass the filter, in display order.
    static i32 passing[kProcessListMax];
    i32 passing_count = 0;
    for (i32 i = 0; i < list->count; i++) {
        const ProcessListEntry* entry = &list->entries[i];
        char row[kProcessNameSize + 16];
        snprintf(row, sizeof(row), "%5u %s", entry->process_id, entry->name);
        // The filter tests the name only, never the ID.
        if (!g_ProcessFilter.PassFilter(entry->name)) continue;
        passing[passing_count++] = i;
        // PushID(i) keeps rows with identical text apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(row, list->selected == i, ImGuiSelectableFlags_AllowDoubleClick)) {
            list->selected = i;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) attach = true;
        }
        ImGui::PopID();
    }
    // Skipped when attaching, so the selection stays on the row that was chosen.
    if (!attach) list->selected = AttachSelectionStep(passing, passing_count, list->selected, up, down);
    ImGui::EndChild();

    ImGui::Separator();
    ImGui::TextUnformatted("Sort processes by:");
    ImGui::SameLine();
    u8 sort_by_id = list->sort_by_id;
    if (ImGui::RadioButton("Name", !sort_by_id)) sort_by_id = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton("ID", sort_by_id != 0)) sort_by_id = 1;
    // A new sort order resorts the list, which clears the selection, and the list scrolls back to
    // the top on the next frame.
    if (sort_by_id != list->sort_by_id) {
        list->sort_by_id = sort_by_id;
        list->scroll_to_top = 1;
        ProcessListSort(list);
    }

    ImGui::BeginDisabled(!ValidSelection(list));
    if (ImGui::Button("Attach##icmd")) attach = true;
    ImGui::EndDisabled();

    // Only a plain Escape closes the dialog; with Ctrl, Shift or Alt held it is ignored.
    bool escape = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Escape], false) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt;
    if (attach && ValidSelection(list)) {
        // The entry is copied and the popup ended before attaching; the return skips the EndPopup
        // below.
        ProcessListEntry chosen = list->entries[list->selected];
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        AttachToEntry(app, &chosen);
        return;
    }
    // Closes on Escape or when the title-bar close button cleared open.
    if (escape || !open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
