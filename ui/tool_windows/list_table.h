#pragma once
// The table that the list windows (Call Stack, Threads, Modules, Breakpoints) draw their rows in:
// its flags and columns, the header row, each row's id scope and selection background, and the
// column switches of the context menu. Each window draws its own cells and menu items between these.
#include "imgui.h"
#include "ui/tool_windows/list_window_input.h"

// A column of a list window: its title, its switch in the window's settings (null: always shown,
// ticked and disabled in the context menu) and its flags in the table.
struct ListColumn {
    const char* title;
    u8* shown;
    ImGuiTableColumnFlags flags;
};

enum ListHeader : u8 {
    kListHeaderTitles,    // the columns are set up with their titles and the library's header row
    kListHeaderPlainRow,  // untitled columns under a header-flagged row of plain texts
};

// The window flags of every list window (its frame begins with the window padding (0, 0)).
constexpr ImGuiWindowFlags kListWindowFlags =
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
// The flags of every list window's table.
constexpr ImGuiTableFlags kListTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                            ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV |
                                            ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;

// The number of the table's columns: the icon column when there is one, and the shown columns.
int ListColumnCount(const ListColumn* columns, u32 count, bool icon_column);
// Begins the table "tbl" with its header row frozen: an untitled fixed column as wide as the location
// arrow first when icon_column, then the shown columns and the header row. False when the table did not
// begin (nothing to end then).
bool ListTableBeginColumns(const ListColumn* columns, u32 count, bool icon_column, ListHeader header);
// Starts row `row` in the id scope `id`: the table row, the tracker's row, and the selection background
// when the window has the focus and the row is selected.
void ListRowBegin(ListTableTracker* tracker, i32 row, int id, bool focused, bool selected);
// Moves to the row's next cell when its column is shown (column counts the cells moved to); false,
// moving nothing, when it is not.
bool ListNextCell(int* column, bool shown);
// Ends what ListRowBegin started.
void ListRowEnd(ListTableTracker* tracker);
// The context menu's column switches in column order: a column without a switch ticked and disabled,
// the others toggling theirs.
void ListColumnMenuItems(const ListColumn* columns, u32 count);
