#pragma once
// The row tree of a watch: the memory of which rows the user expanded. Rows are numbered in display
// order (the watch's own row is 0; rows under a collapsed row take no number), and the value
// serializer gives every record of the watch's stream that number as its node id, asking the expand
// hook below whether each one is expanded. UI thread.
#include "session/views/watch_window.h"

struct AppState;
struct EngineState;

// Where an expansion learns its value's children: the engine for watches, a model in tests.
struct WatchChildSource {
    void* user;
    // The number of children of the value (0 when it has none or the question fails).
    u64 (*child_count)(void* user, ValueDescriptor value);
    // The index-th child; false when there is none.
    bool (*child_at)(void* user, ValueDescriptor value, u64 index, ValueDescriptor* out_child);
};

// The descriptor of a watch result's value: the root of its tree (0 for results not in memory).
ValueDescriptor WatchResultDescriptor(const WatchResult* result);

// Collapses the shown row; nothing when no visible, expanded node has that row number. Takes the
// tree's lock.
void WatchRowsCollapse(WatchRowTree* tree, u32 row);
// Expands the shown row of the value whose root descriptor is given; the first expansion of an empty
// tree makes the root whatever the row. Nothing for a row that is not shown or already expanded.
// Takes the tree's lock.
void WatchRowsExpandFrom(WatchRowTree* tree, ValueDescriptor root, u32 row, const WatchChildSource* source);
// The same for a watch, with the engine as the source of its last result's children.
void WatchRowsExpand(WatchEntry* entry, u32 row, EngineState* engine);
// True when a visible node with that row number exists and is expanded; under the tree's lock.
bool WatchRowIsExpanded(WatchRowTree* tree, u32 row);
// The node whose descendant rows hold the row: the deepest visible node N with
// N.row < row < N.row + shown(N); the root for its own row or when no deeper node holds it; -1 for
// an empty tree or a row that is not shown. No lock.
i32 WatchRowsVisibleToNode(const WatchRowTree* tree, i32 row);
// The rows the node shows: 1 when collapsed, its shown rows otherwise.
u32 WatchRowNodeShown(const WatchRowNode* node);

// The serializer's expand hook: the entry of the window (the user value) whose engine watch it is,
// asked whether the row is expanded; false when no entry has the watch.
bool WatchIsRowExpandedCallback(WatchExpression* watch, u32 row, u64 window_user_value, u64 extra);

// Carries out every window's expand or collapse request (the eight windows, then the quick watch):
// the tree changes, the engine is asked for a new result and the watch waits for it. A request for a
// watch still waiting for its result, or for a watch that is gone, is dropped: its rows as drawn no
// longer match the tree.
void WatchServiceTreeRequests(AppState* app);
