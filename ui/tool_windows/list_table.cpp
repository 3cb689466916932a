/*
 * Sets up the table the list windows share: it counts and declares the columns whose switches are
 * on, builds a frozen header row in one of two ways, and wraps each row in an id scope along with
 * the tracker's row bookkeeping. A window calls ListTableBeginColumns, then for each row
 * ListRowBegin, ListNextCell once per column, and ListRowEnd. It ends the table itself, and only
 * when the begin returned true.
 */
#include "ui/tool_windows/list_table.h"

#include "ui/common/window_decorations.h"

// A column without a switch counts as shown.
static bool column_shown(const ListColumn& column) { return !column.shown || *column.shown; }

int ListColumnCount(const ListColumn* columns, u32 count, bool icon_column) {
    int n = icon_column ? 1 : 0;
    for (u32 i = 0; i < count; i++) n += column_shown(columns[i]) ? 1 : 0;
    return n;
}

bool ListTableBeginColumns(const ListColumn* columns, u32 count, bool icon_column, ListHeader header) {
    if (!ImGui::BeginTable("tbl", ListColumnCount(columns, count, icon_column), kListTableFlags)) return false;
    // No columns and one row are frozen, so the header stays on top while the rows scroll under
    // it.
    ImGui::TableSetupScrollFreeze(0, 1);
    if (icon_column)
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, LocationArrowWidth());
    if (header == kListHeaderTitles) {
        for (u32 i = 0; i < count; i++)
            if (column_shown(columns[i])) ImGui::TableSetupColumn(columns[i].title, columns[i].flags);
        ImGui::TableHeadersRow();
        return true;
    }
    // This plain row is the table's first row, so the freeze above keeps it in place too; it is
    // one line of text tall.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::GetFontSize());
    // The titles start after the untitled icon column when there is one.
    int column = icon_column ? 1 : 0;
    for (u32 i = 0; i < count; i++) {
        if (!column_shown(columns[i])) continue;
        ImGui::TableSetColumnIndex(column++);
        ImGui::TextUnformatted(columns[i].title);
    }
    return true;
}

void ListRowBegin(ListTableTracker* tracker, i32 row, int id, bool focused, bool selected) {
    // The id scope is pushed before the row starts, so each cell's widgets differ from the same
    // widgets in the other rows.
    ImGui::PushID(id);
    ImGui::TableNextRow();
    ListTableRowBegin(tracker, row);
    if (focused && selected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
}

bool ListNextCell(int* column, bool shown) {
    if (!shown) return false;
    ImGui::TableSetColumnIndex((*column)++);
    return true;
}

void ListRowEnd(ListTableTracker* tracker) {
    ListTableRowEnd(tracker);
    ImGui::PopID();
}

void ListColumnMenuItems(const ListColumn* columns, u32 count) {
    for (u32 i = 0; i < count; i++) {
        const ListColumn& column = columns[i];
        if (!column.shown) {
            ImGui::MenuItem(column.title, nullptr, true, false);
        } else if (ImGui::MenuItem(column.title, nullptr, *column.shown != 0)) {
            *column.shown = *column.shown ? 0 : 1;
        }
    }
}
