#pragma once
// The order of the source files' tabs and the open list kept as one: the list's head is the rightmost
// tab, its tail the leftmost (a file opened later comes to the right). The session file keeps the list,
// so a session loaded again shows its tabs as they were.
#include "foundation/types.h"

struct SourceFilePool;

// The open files from the leftmost tab on (the list from its tail); the order in which to submit their
// tabs so that files appearing in one frame line up as the list has them. Returns how many were written.
u32 SourceTabsInOrder(SourceFilePool* pool, struct SourceFile** out, u32 capacity);
// Between BeginTabBar and EndTabBar of the source files' tab bar, after their tabs were submitted:
// with the pool's tab-order request, puts the files' tabs in the list's order (the other windows of the
// area keep their places) and clears the request; otherwise relinks the list in the order the user left
// the tabs in (dragged). Nothing outside a tab bar.
void SourceTabsKeepOrder(SourceFilePool* pool);
