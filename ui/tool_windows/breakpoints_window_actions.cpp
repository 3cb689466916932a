// What the Breakpoints window does to several records at once. Binding may append records (the
// overloads of a function) and deleting closes gaps, so each action first takes the ids it is to
// visit and then finds each record again by its id.
#include <vector>

#include "session/breakpoints/breakpoint_operations.h"
#include "ui/tool_windows/breakpoints_window.h"

namespace {

enum class Pick { Selected, Enabled, Disabled };

std::vector<u32> IdsOf(const AppState* app, Pick pick) {
    std::vector<u32> ids;
    const BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        const Breakpoint& bp = array->data[i];
        bool take = pick == Pick::Selected ? bp.selected != 0 : pick == Pick::Enabled ? bp.enabled != 0 : bp.enabled == 0;
        if (take) ids.push_back(bp.id);
    }
    return ids;
}

}  // namespace

void BreakpointsToggleSelected(AppState* app) {
    for (u32 id : IdsOf(app, Pick::Selected)) BreakpointToggleEnabled(app, id);
}

void BreakpointsEnableAll(AppState* app) {
    for (u32 id : IdsOf(app, Pick::Disabled)) {
        Breakpoint* bp = BreakpointFindById(&app->breakpoints, id);
        if (!bp || bp->enabled) continue;
        BreakpointSetEnabled(app, bp, 1);
        BreakpointBind(app, id, nullptr, 0);
    }
}

void BreakpointsDisableAll(AppState* app) {
    for (u32 id : IdsOf(app, Pick::Enabled)) {
        Breakpoint* bp = BreakpointFindById(&app->breakpoints, id);
        if (!bp || !bp->enabled) continue;
        BreakpointSetEnabled(app, bp, 0);
        BreakpointUninstall(app, bp);
    }
}

void BreakpointsDeleteSelected(AppState* app) {
    for (u32 id : IdsOf(app, Pick::Selected)) BreakpointDelete(app, id);
    BreakpointArray* array = &app->breakpoints;
    if (array->count <= 0) return;
    ListRowState* rows = &app->breakpoints_rows;
    rows->anchor_row = -1;
    if (rows->current_row > array->count - 1) rows->current_row = array->count - 1;
    if (rows->current_row < 0) rows->current_row = 0;
    array->data[rows->current_row].selected = 1;
}

void BreakpointsCopyText(TextBuilder* builder, const AppState* app) {
    const BreakpointArray* array = &app->breakpoints;
    for (i32 i = 0; i < array->count; i++) {
        if (!array->data[i].selected) continue;
        BreakpointTexts texts;
        BreakpointDescribe(&texts, &array->data[i]);
        TextBuilderAppend(builder, texts.description);
        TextBuilderAppendChar(builder, '\n');
    }
}
