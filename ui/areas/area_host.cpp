// The main window's areas: their rectangles and splitters, and the debugger windows as tabs of them.
#include "ui/areas/area_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "imgui_internal.h"

AreaHosts g_AreaHosts;

static const char* const kAreaChildNames[kAreaCount] = {"##area_source", "##area_disassembly", "##area_lower_left",
                                                        "##area_lower_right"};
static const char* const kAreaNames[kAreaCount] = {"Top Left (Sources)", "Top Right (Disassembly)", "Bottom Left",
                                                   "Bottom Right"};

// Where the default layout puts the named windows; every other window goes to the source area.
struct DefaultPlace {
    const char* name;
    u32 area;
};
static const DefaultPlace kDefaultPlaces[] = {
    {"Threads", kAreaLowerLeft},     {"Modules", kAreaLowerLeft},      {"Registers", kAreaLowerRight},
    {"Watch 1", kAreaLowerRight},    {"Watch 2", kAreaLowerRight},     {"Watch 3", kAreaLowerRight},
    {"Watch 4", kAreaLowerRight},    {"Watch 5", kAreaLowerRight},     {"Watch 6", kAreaLowerRight},
    {"Watch 7", kAreaLowerRight},    {"Watch 8", kAreaLowerRight},     {"Memory 1", kAreaLowerRight},
    {"Memory 2", kAreaLowerRight},   {"Memory 3", kAreaLowerRight},    {"Memory 4", kAreaLowerRight},
    {"Call Stack", kAreaLowerRight}, {"Breakpoints", kAreaLowerRight}, {"Output", kAreaLowerRight},
    {"Disassembly", kAreaDisassembly},
};

// The window flags that a tab's page takes over from the window.
static const ImGuiWindowFlags kPageFlags = ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_HorizontalScrollbar |
                                           ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                           ImGuiWindowFlags_AlwaysVerticalScrollbar |
                                           ImGuiWindowFlags_AlwaysHorizontalScrollbar | ImGuiWindowFlags_NoNavInputs;

// What one AreaWindowBegin opened, so that AreaWindowEnd closes the same.
enum AreaBeginKind : u8 {
    kBeganNothing = 0,   // the area has no room: nothing was begun
    kBeganFloating = 1,  // outside a laid-out frame: a plain window
    kBeganTab = 2,       // host, area and tab bar (and the tab item and page when selected)
    kBeganRegion = 3,    // host and area, for windows that bring their own tabs
};
struct AreaBeginRecord {
    u8 kind;
    u8 tab_bar;          // the tab bar began
    u8 page;             // the tab is selected: tab item and page began
    ImGuiWindow* window; // the page (a tab) or the window (floating) whose focus and hover count as the window's
};
constexpr u32 kAreaBeginDepth = 8;
static AreaBeginRecord g_begun[kAreaBeginDepth];
static u32 g_begun_count;
// The window whose page takes the keyboard focus once its tab is the visible one (0 = none).
static ImGuiID g_pending_focus;

void AreaHostsSetDefault(AreaHosts* hosts) {
    hosts->splits = AreaSplitsDefault();
    hosts->place_count = 0;
    for (const DefaultPlace& place : kDefaultPlaces) AreaWindowSetArea(hosts, place.name, place.area);
    hosts->active_area = kAreaLowerRight;
    memset(hosts->tab_order_request, 0, sizeof(hosts->tab_order_request));
}

static i32 find_place(const AreaHosts* hosts, const char* name) {
    for (u32 i = 0; i < hosts->place_count; i++)
        if (strcmp(hosts->places[i].name, name) == 0) return (i32)i;
    return -1;
}

u32 AreaWindowArea(const AreaHosts* hosts, const char* name) {
    i32 i = find_place(hosts, name);
    return i < 0 ? (u32)kAreaSource : hosts->places[i].area;
}

bool AreaWindowSetArea(AreaHosts* hosts, const char* name, u32 area) {
    if (area >= kAreaCount || strlen(name) >= kAreaPlaceNameSize) return false;
    i32 i = find_place(hosts, name);
    if (i < 0) {
        if (hosts->place_count >= kAreaPlaceMax) return false;
        i = (i32)hosts->place_count++;
        strcpy(hosts->places[i].name, name);
    }
    hosts->places[i].area = area;
    return true;
}

// Dragging a splitter moves its ratio. Its band reaches into the areas on both sides of the gap, over their
// windows (which are drawn after it, so it is hovered first), while only the gap's line is drawn.
static void draw_splitter(const char* id, ImVec2 pos, ImVec2 size, bool vertical, float length, float* ratio) {
    ImGui::SetCursorScreenPos(pos);
    ImGuiID item = ImGui::GetID(id);
    ImRect band(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(band, item)) return;
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(band, item, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
    if (hovered || held) ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (held && length > 0.0f) {
        float delta = vertical ? ImGui::GetIO().MouseDelta.x : ImGui::GetIO().MouseDelta.y;
        *ratio -= delta / length;  // each ratio is the share of the part after the splitter
    }
}

static float strip_height() { return ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2.0f; }

void AreaHostsLayout(AreaHosts* hosts) {
    ImGuiWindow* host = ImGui::GetCurrentWindow();
    snprintf(hosts->host_name, sizeof(hosts->host_name), "%s", host->Name);
    hosts->host_flags = host->Flags & ~(ImGuiWindowFlags_ChildWindow);
    AreaSplitsClamp(&hosts->splits);
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    AreaLayoutCompute(&hosts->splits, origin.x, origin.y, avail.x, avail.y, kAreaGap, hosts->rects);

    for (u32 a = 0; a < kAreaCount; a++) {
        hosts->tabs_last_frame[a] = hosts->tabs_drawn[a];
        hosts->tabs_drawn[a] = 0;
        const AreaRect& r = hosts->rects[a];
        if (r.w < 1.0f || r.h < 1.0f) continue;
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::BeginChild(kAreaChildNames[a], ImVec2(r.w, r.h), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) hosts->active_area = a;
        if (hosts->tabs_last_frame[a]) {
            // The strip behind the tabs, as a docked node's title bar.
            bool focused = hosts->active_area == a;
            ImGui::GetWindowDrawList()->AddRectFilled(
                ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + strip_height()),
                ImGui::GetColorU32(focused ? ImGuiCol_TitleBgActive : ImGuiCol_TitleBg));
        }
        ImGui::EndChild();
    }

    // The gaps read as separators.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
    for (const AreaRect& r : hosts->rects)
        draw->AddRect(ImVec2(r.x - 1.0f, r.y - 1.0f), ImVec2(r.x + r.w + 1.0f, r.y + r.h + 1.0f), separator);

    // Splitters in the gaps: above the lower part, left of the disassembly, left of the lower right part.
    const AreaRect& source = hosts->rects[kAreaSource];
    const AreaRect& lower_left = hosts->rects[kAreaLowerLeft];
    float grab = kAreaGap + 2.0f * kAreaSplitterReach;
    draw_splitter("##split_lower", ImVec2(origin.x, source.y + source.h + kAreaGap * 0.5f - grab * 0.5f),
                  ImVec2(avail.x > 1.0f ? avail.x : 1.0f, grab), false, avail.y, &hosts->splits.lower);
    if (source.h >= 1.0f)
        draw_splitter("##split_upper", ImVec2(source.x + source.w + kAreaGap * 0.5f - grab * 0.5f, source.y),
                      ImVec2(grab, source.h), true, avail.x, &hosts->splits.upper_right);
    if (lower_left.h >= 1.0f)
        draw_splitter("##split_bottom",
                      ImVec2(lower_left.x + lower_left.w + kAreaGap * 0.5f - grab * 0.5f, lower_left.y),
                      ImVec2(grab, lower_left.h), true, avail.x, &hosts->splits.lower_right);
    hosts->laid_out = 1;
}

// The frame's tabs of one area, in the order drawn: their places and ids; returns how many.
static u32 area_tabs(const AreaHosts* hosts, u32 area, u32* places, ImGuiID* ids) {
    u32 n = 0;
    for (u32 i = 0; i < hosts->tab_count; i++) {
        if (hosts->tabs[i].area != area) continue;
        places[n] = hosts->tabs[i].place;
        ids[n++] = hosts->tabs[i].id;
    }
    return n;
}

// The place of the tab with that id among the frame's tabs of the area, or -1 (a source file's tab, or a
// tab not drawn this frame).
static i32 place_of_tab(const u32* places, const ImGuiID* ids, u32 n, ImGuiID id) {
    for (u32 i = 0; i < n; i++)
        if (ids[i] == id) return (i32)places[i];
    return -1;
}

static int compare_u32(const void* a, const void* b) {
    u32 x = *(const u32*)a, y = *(const u32*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Keeps an area's tabs and its places in one order: the tabs take the places' order when asked, else
// the places take the tabs' order. Only the slots of the windows drawn this frame change hands, so the
// windows that are not shown keep where they stood, and the source files' tabs stay where they are.
static void keep_tab_order(AreaHosts* hosts, u32 area, ImGuiTabBar* bar) {
    u32 places[kAreaPlaceMax];
    ImGuiID ids[kAreaPlaceMax];
    u32 n = area_tabs(hosts, area, places, ids);
    if (n == 0) return;
    u32 slots[kAreaPlaceMax];
    memcpy(slots, places, n * sizeof(u32));
    qsort(slots, n, sizeof(u32), compare_u32);
    if (hosts->tab_order_request[area]) {
        hosts->tab_order_request[area] = 0;
        // The windows' tabs, left to right, take the windows in the places' order.
        u32 next = 0;
        for (int t = 0; t < bar->Tabs.Size && next < n; t++) {
            if (place_of_tab(places, ids, n, bar->Tabs[t].ID) < 0) continue;
            ImGuiID wanted = 0;
            for (u32 i = 0; i < n; i++)
                if (places[i] == slots[next]) wanted = ids[i];
            next++;
            ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, wanted);
            if (tab && tab != &bar->Tabs[t]) ImSwap(*tab, bar->Tabs[t]);
        }
        return;
    }
    // The places, slot by slot, take the windows in the order their tabs show.
    AreaPlace shown[kAreaPlaceMax];
    u32 count = 0;
    for (int t = 0; t < bar->Tabs.Size && count < n; t++) {
        i32 place = place_of_tab(places, ids, n, bar->Tabs[t].ID);
        if (place >= 0) shown[count++] = hosts->places[place];
    }
    if (count != n) return;  // a tab not in the strip yet: the order is read next frame
    for (u32 i = 0; i < n; i++) hosts->places[slots[i]] = shown[i];
}

void AreaHostsEndFrame(AreaHosts* hosts) {
    if (hosts->laid_out && GImGui) {
        for (u32 a = 0; a < kAreaCount; a++) {
            ImGuiTabBar* bar = hosts->tab_bar_ids[a] ? GImGui->TabBars.GetByKey(hosts->tab_bar_ids[a]) : nullptr;
            if (bar) keep_tab_order(hosts, a, bar);
        }
    }
    hosts->tab_count = 0;
    hosts->laid_out = 0;
}

// The area's tab bar: it looks focused only in the area that has the focus, as a docked node's does.
static bool begin_area_tab_bar(AreaHosts* hosts, u32 area, bool focused) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (window->SkipItems) return false;
    // The source files' own tab bar has this id too: in the source area the two are one bar.
    ImGuiID id = window->GetID("##sourcefiles");
    hosts->tab_bar_ids[area] = id;
    ImGuiTabBar* tab_bar = g.TabBars.GetOrAddByKey(id);
    ImRect bar(window->DC.CursorPos.x, window->DC.CursorPos.y, window->WorkRect.Max.x,
               window->DC.CursorPos.y + g.FontSize + g.Style.FramePadding.y * 2.0f);
    tab_bar->ID = id;
    ImGuiTabBarFlags flags = ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_TabListPopupButton |
                             ImGuiTabBarFlags_FittingPolicyScroll;
    return ImGui::BeginTabBarEx(tab_bar, bar, flags | (focused ? ImGuiTabBarFlags_IsFocused : 0));
}

// The tab's context menu: the window moves to another area.
static void area_menu(AreaHosts* hosts, const char* name, u32 area) {
    if (!ImGui::BeginPopupContextItem(nullptr)) return;
    if (ImGui::BeginMenu("Move to")) {
        for (u32 a = 0; a < kAreaCount; a++) {
            if (ImGui::MenuItem(kAreaNames[a], nullptr, a == area, a != area)) {
                AreaWindowSetArea(hosts, name, a);
                g_pending_focus = ImHashStr(name);
            }
        }
        ImGui::EndMenu();
    }
    ImGui::EndPopup();
}

bool AreaWindowBegin(const char* name, bool* p_open, ImGuiWindowFlags flags) {
    AreaHosts* hosts = &g_AreaHosts;
    AreaBeginRecord record = {};
    if (g_begun_count >= kAreaBeginDepth || !hosts->laid_out) {
        record.kind = kBeganFloating;
        bool visible = ImGui::Begin(name, p_open, flags);
        record.window = ImGui::GetCurrentWindow();
        if (g_begun_count < kAreaBeginDepth) g_begun[g_begun_count++] = record;
        return visible;
    }
    ImGuiContext& g = *GImGui;
    // What was set for the next window (position, size, focus) was meant for a floating window; only
    // the focus request means something for a tab.
    ImGuiID id = ImHashStr(name);
    if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasFocus) g_pending_focus = id;
    g.NextWindowData.ClearFlags();
    bool select = g_pending_focus == id;

    u32 area = AreaWindowArea(hosts, name);
    const AreaRect& r = hosts->rects[area];
    if (r.w < 1.0f || r.h < 1.0f) {
        g_begun[g_begun_count++] = record;  // kBeganNothing
        return false;
    }
    record.kind = kBeganTab;
    hosts->tabs_drawn[area]++;
    ImGui::Begin(hosts->host_name, nullptr, hosts->host_flags);
    ImGui::BeginChild(kAreaChildNames[area], ImVec2(r.w, r.h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    record.tab_bar = begin_area_tab_bar(hosts, area, hosts->active_area == area);
    if (record.tab_bar) {
        // The tab's id is its name's in the tab bar's id scope, which is the current one now.
        i32 place = find_place(hosts, name);
        if (place >= 0 && hosts->tab_count < kAreaPlaceMax)
            hosts->tabs[hosts->tab_count++] = AreaTab{(u32)place, area, ImGui::GetID(name)};
        ImGuiTabItemFlags tab_flags = 0;
        if (flags & ImGuiWindowFlags_NoTabTooltip) tab_flags |= ImGuiTabItemFlags_NoTooltip;
        if (select) tab_flags |= ImGuiTabItemFlags_SetSelected;
        record.page = ImGui::BeginTabItem(name, p_open, tab_flags);
        area_menu(hosts, name, area);
        if (record.page) {
            if (g_pending_focus == id) {
                ImGui::SetNextWindowFocus();
                g_pending_focus = 0;
            }
            // The page's id comes from the window's name in the area's id scope, one page per window.
            ImGui::BeginChild(ImGui::GetID(name), ImVec2(0.0f, 0.0f), false,
                              (flags & kPageFlags) | ImGuiWindowFlags_AlwaysUseWindowPadding);
            if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) hosts->active_area = area;
            record.window = ImGui::GetCurrentWindow();
        }
    }
    g_begun[g_begun_count++] = record;
    return record.page != 0;
}

bool AreaRegionBegin(u32 area, bool has_tabs) {
    AreaHosts* hosts = &g_AreaHosts;
    if (g_begun_count >= kAreaBeginDepth || area >= kAreaCount) return false;
    AreaBeginRecord record = {};
    if (!hosts->laid_out) {
        g_begun[g_begun_count++] = record;  // kBeganNothing: the caller draws into the current window
        return true;
    }
    const AreaRect& r = hosts->rects[area];
    if (r.w < 1.0f || r.h < 1.0f) return false;
    if (has_tabs) hosts->tabs_drawn[area]++;
    record.kind = kBeganRegion;
    ImGui::Begin(hosts->host_name, nullptr, hosts->host_flags);
    ImGui::BeginChild(kAreaChildNames[area], ImVec2(r.w, r.h), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    g_begun[g_begun_count++] = record;
    return true;
}

void AreaRegionEnd() { AreaWindowEnd(); }

// The window that the innermost AreaWindowBegin stands for: its page or its floating window; null when there
// is none (outside any AreaWindowBegin, or a tab that is not selected).
static ImGuiWindow* begun_window() {
    for (u32 i = g_begun_count; i > 0; i--) {
        const AreaBeginRecord& record = g_begun[i - 1];
        if (record.kind == kBeganFloating || record.kind == kBeganTab) return record.window;
    }
    return nullptr;
}

bool DebuggerWindowFocused() {
    ImGuiWindow* window = begun_window();
    if (!window) return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGuiWindow* focused = GImGui->NavWindow;
    return focused && ImGui::IsWindowChildOf(focused, window, true);
}

bool DebuggerWindowHovered() {
    ImGuiWindow* window = begun_window();
    if (!window) return ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    ImGuiWindow* hovered = GImGui->HoveredWindow;
    return hovered && ImGui::IsWindowChildOf(hovered, window, true);
}

void AreaWindowEnd() {
    if (g_begun_count == 0) return;
    AreaBeginRecord record = g_begun[--g_begun_count];
    if (record.kind == kBeganFloating) {
        ImGui::End();
    } else if (record.kind == kBeganRegion) {
        ImGui::EndChild();
        ImGui::End();
    } else if (record.kind == kBeganTab) {
        if (record.page) {
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        if (record.tab_bar) ImGui::EndTabBar();
        ImGui::EndChild();
        ImGui::End();
    }
}

void AreaHostsWriteSettings(const AreaHosts* hosts, ImGuiTextBuffer* out) {
    out->appendf("Splits=%.4f,%.4f,%.4f\n", hosts->splits.lower, hosts->splits.upper_right, hosts->splits.lower_right);
    for (u32 i = 0; i < hosts->place_count; i++) out->appendf("Window=%u,%s\n", hosts->places[i].area, hosts->places[i].name);
    out->appendf("TabOrder=1\n");
}

// Remembers the window's area as AreaWindowSetArea does, its place moved after every other: the lines of
// the section come in the order of the tabs.
static void set_area_last(AreaHosts* hosts, const char* name, u32 area) {
    if (!AreaWindowSetArea(hosts, name, area)) return;
    i32 i = find_place(hosts, name);
    AreaPlace place = hosts->places[i];
    memmove(&hosts->places[i], &hosts->places[i + 1], (hosts->place_count - (u32)i - 1) * sizeof(AreaPlace));
    hosts->places[hosts->place_count - 1] = place;
}

void AreaHostsReadSettingsLine(AreaHosts* hosts, const char* line) {
    if (strncmp(line, "Splits=", 7) == 0) {
        AreaSplits s = hosts->splits;
        if (sscanf(line + 7, "%f,%f,%f", &s.lower, &s.upper_right, &s.lower_right) == 3) {
            AreaSplitsClamp(&s);
            hosts->splits = s;
        }
    } else if (strncmp(line, "Window=", 7) == 0) {
        const char* value = line + 7;
        if (value[0] < '0' || value[0] > '9' || value[1] != ',' || !value[2]) return;
        set_area_last(hosts, value + 2, (u32)(value[0] - '0'));
    } else if (strncmp(line, "TabOrder=", 9) == 0) {
        u8 known = atoi(line + 9) != 0 ? 1 : 0;
        for (u8& request : hosts->tab_order_request) request = known;
    }
}
