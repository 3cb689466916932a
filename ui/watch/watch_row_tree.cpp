/*
 * Records, per watch, which rows the user expanded, as a flat array of nodes in depth-first order.
 * Each node holds its depth, the distance back to its parent, its display row, the rows its
 * subtree shows when expanded, how many of its ancestors are collapsed, and its value's
 * descriptor. Expanding inserts a node after the earlier siblings' subtrees, moves later rows down
 * and adds the new child rows to every ancestor. Collapsing keeps the subtree's nodes but hides
 * them and pulls later rows up, so a re-expand restores them. WatchServiceTreeRequests serves each
 * window's pending request once, changes the tree under its ticket lock and invalidates the engine
 * watch, whose next result the serializer builds by asking WatchIsRowExpandedCallback row by row.
 */
#include "ui/watch/watch_row_tree.h"

#include <stdlib.h>
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "session/model/app_state.h"

namespace {

// Parent distances and depths are 16-bit.
constexpr i32 kMaxNodes = 0xFFFF;

bool Visible(const WatchRowNode& node) { return node.collapsed_ancestors == 0; }

// The root's distance is 0, so it is its own parent.
i32 ParentOf(const WatchRowTree* tree, i32 index) { return index - tree->nodes[index].parent_distance; }

// One past the subtree of the node: the following nodes deeper than it.
i32 SubtreeEnd(const WatchRowTree* tree, i32 index) {
    // Relies on depth-first order: with depths 0,1,2,1, the subtree of index 1 ends at 3.
    i32 end = index + 1;
    while (end < tree->count && tree->nodes[end].depth > tree->nodes[index].depth) end++;
    return end;
}

// Adds delta to the shown rows of every ancestor of the node.
void AddToAncestors(WatchRowTree* tree, i32 index, i64 delta) {
    while (index > 0) {
        index = ParentOf(tree, index);
        tree->nodes[index].shown_rows = static_cast<u32>(tree->nodes[index].shown_rows + delta);
    }
}

void ShiftRowsFrom(WatchRowTree* tree, i32 from, i64 delta) {
    // Hidden nodes move too, so their stored rows stay right for when they show again.
    for (i32 i = from; i < tree->count; i++) tree->nodes[i].row = static_cast<u32>(tree->nodes[i].row + delta);
}

// The first visible node with the row number, or -1.
i32 FindVisible(const WatchRowTree* tree, u32 row) {
    for (i32 i = 0; i < tree->count; i++) {
        if (tree->nodes[i].row == row && Visible(tree->nodes[i])) return i;
    }
    return -1;
}

// Only rows below the node itself count: a node at row 5 showing 3 rows contains 6 and 7, not 5 or
// 8.
bool Contains(const WatchRowNode& node, u32 row) { return node.row < row && row < node.row + WatchRowNodeShown(&node); }

bool Reserve(WatchRowTree* tree) {
    // Grows by kWatchRowNodeGrowStep; on failure the tree is unchanged and the expansion is
    // dropped.
    if (tree->count < tree->capacity) return true;
    i32 capacity = tree->capacity + kWatchRowNodeGrowStep;
    void* grown = realloc(static_cast<void*>(tree->nodes), sizeof(WatchRowNode) * static_cast<u64>(capacity));
    if (!grown) return false;
    tree->nodes = static_cast<WatchRowNode*>(grown);
    tree->capacity = capacity;
    return true;
}

void CollapseUnlocked(WatchRowTree* tree, u32 row) {
    if (tree->count == 0) return;
    // Collapsing the root moves no rows: its shown_rows stay, WatchRowNodeShown reports 1, and no
    // node follows its subtree.
    if (row == 0) {
        // A second collapse of the root would hide every node one level deeper for good.
        if (tree->nodes[0].collapsed) return;
        tree->nodes[0].collapsed = 1;
        for (i32 i = 1; i < tree->count; i++) tree->nodes[i].collapsed_ancestors += 1;
        return;
    }
    i32 index = FindVisible(tree, row);
    if (index < 0 || tree->nodes[index].collapsed) return;
    WatchRowNode& node = tree->nodes[index];
    // shown_rows already leaves out rows under collapsed descendants and is kept for a re-expand.
    // A node at row 4 showing 5 rows hides 4: later nodes move up by 4 and each ancestor shows 4
    // fewer.
    i64 hidden = static_cast<i64>(node.shown_rows) - 1;
    node.collapsed = 1;
    i32 end = SubtreeEnd(tree, index);
    for (i32 i = index + 1; i < end; i++) tree->nodes[i].collapsed_ancestors += 1;
    ShiftRowsFrom(tree, end, -hidden);
    AddToAncestors(tree, index, -hidden);
}

// Re-expands a collapsed visible node: its subtree shows again with its old row numbers.
void Reexpand(WatchRowTree* tree, i32 index) {
    WatchRowNode& node = tree->nodes[index];
    if (!node.collapsed) return;
    i64 shown = static_cast<i64>(node.shown_rows) - 1;
    node.collapsed = 0;
    i32 end = SubtreeEnd(tree, index);
    for (i32 i = index + 1; i < end; i++) tree->nodes[i].collapsed_ancestors -= 1;
    // The root's collapse moved no rows, so its re-expand moves none.
    if (index == 0) return;
    ShiftRowsFrom(tree, end, shown);
    AddToAncestors(tree, index, shown);
}

void ExpandUnlocked(WatchRowTree* tree, ValueDescriptor root, u32 row, const WatchChildSource* source) {
    // The count limit keeps parent distances within 16 bits; Reserve runs before the empty-tree
    // case too, so node 0 has room.
    if (tree->count >= kMaxNodes || !Reserve(tree)) return;
    if (tree->count == 0) {
        // The first expansion makes the root whatever row was asked, showing itself and its
        // children.
        u64 children = source->child_count(source->user, root);
        tree->nodes[0] = WatchRowNode{0, 0, 0, 0, 0, static_cast<u32>(children + 1), root};
        tree->count = 1;
        return;
    }
    i32 existing = FindVisible(tree, row);
    // A visible node at the row is re-expanded if collapsed; an expanded one is left alone.
    if (existing >= 0) return Reexpand(tree, existing);
    // Rows that are not shown (a stale request) have no place in the tree.
    if (WatchRowsVisibleToNode(tree, static_cast<i32>(row)) < 0) return;

    // The container C and the anchor A, from the last visible node at or before the row.
    i32 last = 0;
    for (i32 i = 0; i < tree->count; i++) {
        if (Visible(tree->nodes[i]) && tree->nodes[i].row <= row) last = i;
    }
    i32 container = last;
    i32 anchor = -1;
    // The anchor is the first node left while climbing, an earlier sibling subtree that ends
    // before the row; the new node goes right after it, past the hidden descendants a collapsed
    // anchor keeps.
    while (container > 0 && !Contains(tree->nodes[container], row)) {
        if (anchor < 0) anchor = container;
        container = ParentOf(tree, container);
    }
    if (anchor < 0) anchor = container;
    i32 insert = anchor + 1;
    if (anchor != container && tree->nodes[anchor].collapsed) {
        while (insert < tree->count && tree->nodes[insert].depth > tree->nodes[anchor].depth &&
               tree->nodes[insert].collapsed_ancestors > 0)
            insert++;
    }

    // The child's index among the container's children: the rows of earlier expanded siblings
    // are not children of the container.
    const WatchRowNode c = tree->nodes[container];
    // Example: a container at row 2 whose first child, expanded, shows 4 rows (3 to 6); row 8
    // gives k = 8-2-1-3 = 2, the third child, its siblings being at rows 3 and 7.
    i64 k = static_cast<i64>(row) - c.row - 1;
    for (i32 i = container + 1; i < insert; i++) {
        const WatchRowNode& n = tree->nodes[i];
        if (n.depth == c.depth + 1 && Visible(n) && !n.collapsed) k -= static_cast<i64>(n.shown_rows) - 1;
    }
    ValueDescriptor child = 0;
    u64 children = 0;
    // A failed lookup still inserts the node, with descriptor 0 and no children, so it shows just
    // its own row.
    if (k < 0 || !source->child_at(source->user, c.descriptor, static_cast<u64>(k), &child)) child = 0;
    else children = source->child_count(source->user, child);

    memmove(static_cast<void*>(&tree->nodes[insert + 1]), &tree->nodes[insert],
            sizeof(WatchRowNode) * static_cast<u64>(tree->count - insert));
    tree->count += 1;
    u32 lowest = c.depth + 1u;
    for (i32 i = insert + 1; i < tree->count; i++) {
        WatchRowNode& moved = tree->nodes[i];
        // Every later node, hidden ones included, moves down by the new child rows.
        moved.row = static_cast<u32>(moved.row + children);
        // Nodes whose parent stands before the insertion point are one place further from it.
        if (moved.depth <= lowest) {
            lowest = moved.depth;
            moved.parent_distance += 1;
        }
    }
    tree->nodes[insert] = WatchRowNode{static_cast<u16>(c.depth + 1), static_cast<u16>(insert - container), 0, 0, row,
                                       static_cast<u32>(children + 1), child};
    // The container and every node above it gain the new rows.
    AddToAncestors(tree, insert, static_cast<i64>(children));
}

struct EngineChildren {
    EngineState* engine;
    WatchExpression* watch;
};

u64 EngineChildCount(void* user, ValueDescriptor value) {
    EngineChildren* e = static_cast<EngineChildren*>(user);
    u64 count = 0;
    // A failed engine query counts as no children.
    if (engine_get_child_count(e->engine, e->watch, value, &count) != 0) return 0;
    return count;
}

bool EngineChildAt(void* user, ValueDescriptor value, u64 index, ValueDescriptor* out) {
    EngineChildren* e = static_cast<EngineChildren*>(user);
    return engine_get_child(e->engine, e->watch, value, index, out) == 0;
}

}  // namespace

u32 WatchRowNodeShown(const WatchRowNode* node) { return node->collapsed ? 1u : node->shown_rows; }

ValueDescriptor WatchResultDescriptor(const WatchResult* result) {
    // Results not in memory have no tree root.
    if (result->kind != kWatchResultValue) return 0;
    u32 view = result->value.view;
    return descriptor_make(result->value.module_handle, view & ~kWatchViewMask, view >> 14, result->value.type_index);
}

void WatchRowsCollapse(WatchRowTree* tree, u32 row) {
    TicketLockGuard guard(&tree->lock);
    CollapseUnlocked(tree, row);
}

void WatchRowsExpandFrom(WatchRowTree* tree, ValueDescriptor root, u32 row, const WatchChildSource* source) {
    TicketLockGuard guard(&tree->lock);
    ExpandUnlocked(tree, root, row, source);
}

void WatchRowsExpand(WatchEntry* entry, u32 row, EngineState* engine) {
    EngineChildren children{engine, entry->engine_watch};
    WatchChildSource source{&children, EngineChildCount, EngineChildAt};
    // The root comes from the entry's last result, so an expansion follows the value last
    // received.
    WatchRowsExpandFrom(&entry->row_tree, WatchResultDescriptor(&entry->last_result), row, &source);
}

bool WatchRowIsExpanded(WatchRowTree* tree, u32 row) {
    TicketLockGuard guard(&tree->lock);
    i32 index = FindVisible(tree, row);
    return index >= 0 && !tree->nodes[index].collapsed;
}

i32 WatchRowsVisibleToNode(const WatchRowTree* tree, i32 row) {
    if (tree->count == 0 || row < 0 || static_cast<u32>(row) >= WatchRowNodeShown(&tree->nodes[0])) return -1;
    u32 r = static_cast<u32>(row);
    i32 index = 0;
    for (i32 i = 0; i < tree->count; i++) {
        if (Visible(tree->nodes[i]) && tree->nodes[i].row <= r) index = i;
    }
    while (index > 0) {
        if (Contains(tree->nodes[index], r)) return index;
        index = ParentOf(tree, index);
    }
    return 0;
}

bool WatchIsRowExpandedCallback(WatchExpression* watch, u32 row, u64 window_user_value, u64 extra) {
    // The user value carries the window pointer; the first entry holding the watch answers.
    WatchWindow* window = reinterpret_cast<WatchWindow*>(window_user_value);
    if (!watch || !window) return false;
    for (i32 i = 0; i < window->entries.count; i++) {
        WatchEntry* entry = &window->entries.data[i];
        if (entry->engine_watch == watch) return WatchRowIsExpanded(&entry->row_tree, row);
    }
    return false;
}

namespace {

void ServiceWindow(AppState* app, WatchWindow* window) {
    WatchTreeRequest request = window->tree_request;
    // The request is cleared before anything else, so each one is served at most once, even when
    // dropped.
    window->tree_request = WatchTreeRequest{};
    if (request.kind == kWatchTreeNone) return;
    WatchEntry* entry = WatchListFindById(&window->entries, request.entry_id);
    if (!entry || entry->result_state == kWatchStateWaiting) return;
    if (request.kind == kWatchTreeExpand) WatchRowsExpand(entry, request.row, app->engine);
    else if (request.kind == kWatchTreeCollapse) WatchRowsCollapse(&entry->row_tree, request.row);
    else return;
    // Without a run there is no result to wait for.
    if (!app->engine || !entry->engine_watch) return;
    engine_invalidate_watch(app->engine, entry->engine_watch);
    // Marked waiting, so further requests for this watch are dropped until the new result arrives;
    // the hover state is reset with it.
    entry->result_state = kWatchStateWaiting;
    entry->hover_state = 0;
}

}  // namespace

void WatchServiceTreeRequests(AppState* app) {
    for (u32 i = 0; i < kWatchWindowCount; i++) ServiceWindow(app, &app->watch_windows[i]);
    ServiceWindow(app, &app->quick_watch);
}
