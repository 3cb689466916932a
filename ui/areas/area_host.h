#pragma once
// The main window's areas in place of docking: the window is split into the areas of the default layout,
// each area is a host with a tab bar, and every debugger window is a tab of its area. A window draws
// itself between AreaWindowBegin and AreaWindowEnd exactly as it would between ImGui::Begin and
// ImGui::End; the contents go into the tab's page when the tab is the selected one. Which area a window
// belongs to is remembered by name (the layout files keep it with the split ratios), and the user moves a
// window to another area from its tab's context menu.
#include "foundation/types.h"
#include "imgui.h"
#include "ui/areas/area_layout.h"

struct ImGuiTextBuffer;

constexpr u32 kAreaPlaceMax = 96;       // windows whose area is remembered
constexpr u32 kAreaPlaceNameSize = 64;  // a window's name, NUL included; longer names are not remembered
constexpr f32 kAreaGap = 2.0f;          // pixels between neighbouring areas
constexpr f32 kAreaSplitterReach = 4.0f;  // pixels on each side of a gap in which its splitter takes the mouse

// A window's area, by the window's name. The places of one area are in the order of its tabs.
struct AreaPlace {
    char name[kAreaPlaceNameSize];
    u32 area;  // AreaId
};

// A window drawn as a tab in this frame: its place and its tab's id.
struct AreaTab {
    u32 place;
    u32 area;
    ImGuiID id;
};

struct AreaHosts {
    AreaSplits splits;
    AreaPlace places[kAreaPlaceMax];
    u32 place_count;
    u32 active_area;                  // the area whose window had the keyboard focus last
    AreaRect rects[kAreaCount];       // this frame's rectangles
    u32 tabs_drawn[kAreaCount];       // windows drawn in each area this frame
    u32 tabs_last_frame[kAreaCount];  // and in the frame before
    u8 laid_out;                      // between AreaHostsLayout and AreaHostsEndFrame: windows become tabs
    char host_name[32];               // the main window's full-size host ("DockSpace")
    ImGuiWindowFlags host_flags;
    ImGuiID tab_bar_ids[kAreaCount];  // each area's tab bar, once begun (0 before)
    AreaTab tabs[kAreaPlaceMax];      // the windows drawn as tabs this frame, in the order drawn
    u32 tab_count;
    // Settings just read put the places in the order of the tabs: each area's tabs take that order at its
    // first frame with tabs. Otherwise the places follow the tabs.
    u8 tab_order_request[kAreaCount];
};

extern AreaHosts g_AreaHosts;

// The default layout's places: Threads and Modules lower left; the watch and memory windows, Registers (whose
// four columns the lower left quarter cannot hold), Call Stack, Breakpoints and Output lower right;
// Disassembly upper right; the default ratios.
void AreaHostsSetDefault(AreaHosts* hosts);
// The area of the window with that name: its remembered place, else the source area (where the source
// files go).
u32 AreaWindowArea(const AreaHosts* hosts, const char* name);
// Remembers the window's area; false when the name is too long or the table is full (the window then
// stays in the source area).
bool AreaWindowSetArea(AreaHosts* hosts, const char* name, u32 area);

// Inside the host window, after its menu bar: computes the areas' rectangles over the rest of the host,
// draws them, their borders and the splitters between them. From here to AreaHostsEndFrame, windows
// become tabs of their areas.
void AreaHostsLayout(AreaHosts* hosts);
// After the last window of the frame: each area's places take the order its tabs show (the user may have
// dragged them), or, asked by settings just read, its tabs take the places' order. Windows drawn from here
// on are floating windows again.
void AreaHostsEndFrame(AreaHosts* hosts);

// In place of ImGui::Begin for a debugger window. Returns true when the window's tab is the selected one
// of its area: its contents are drawn then. AreaWindowEnd must follow in every case. A focus request made
// with ImGui::SetNextWindowFocus selects the tab and focuses its page. The window's flags MenuBar,
// HorizontalScrollbar, NoScrollbar, NoScrollWithMouse and the Always*Scrollbar flags apply to the page,
// NoTabTooltip to the tab. Outside a laid-out frame this is ImGui::Begin.
bool AreaWindowBegin(const char* name, bool* p_open, ImGuiWindowFlags flags);
// In place of ImGui::End.
void AreaWindowEnd();
// Begins the area's region for windows that bring their own tab bar (the source files: a tab bar with the id
// "##sourcefiles" is the area's own, so that windows moved into that area share it). True when it began
// (always outside a laid-out frame, where nothing is begun and the caller draws into the current window);
// AreaRegionEnd follows only then. has_tabs: the area shows its tab strip.
bool AreaRegionBegin(u32 area, bool has_tabs);
// Ends what AreaRegionBegin began.
void AreaRegionEnd();
// True when the keyboard focus is in the debugger window begun last with AreaWindowBegin (its tab's page,
// or the floating window) or in a window inside it (its tables, child windows and popups), but not in a
// neighbouring tab: the pages of the areas share one root window. Outside one, whether the focus is in
// the current root window or a window inside it.
bool DebuggerWindowFocused();
// The same for the mouse hovering.
bool DebuggerWindowHovered();

// The layout section's lines: "Splits=...", one "Window=<area>,<name>" per remembered window, each area's
// windows in the order of its tabs, and "TabOrder=1", which says that they are.
void AreaHostsWriteSettings(const AreaHosts* hosts, ImGuiTextBuffer* out);
// Applies one line of that section; bad lines are ignored and ratios out of range clamped. The windows
// named keep the order of their lines; "TabOrder=1" asks the tabs to take it (a section without that
// line, as older files have, leaves the tabs in the order the windows are drawn).
void AreaHostsReadSettingsLine(AreaHosts* hosts, const char* line);
