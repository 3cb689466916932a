#pragma once
// What tells the main loop, which draws a frame only when something changed, that the frame just drawn is
// not the last one a change needs: the frame drew something else than the frame before it, or the library
// finishes in the next frame what this one asked for. Read after ImGui::Render, before the next NewFrame.
#include "foundation/types.h"

struct ImDrawData;

// A fingerprint of everything a frame drew: the display's size, each draw list's vertices, indices and
// commands (clip rectangles, textures, offsets, counts). Two frames that drew the same picture have the same
// one; 0 for no draw data.
u64 DrawDataFingerprint(const ImDrawData* data);

// Whether the library has work that only the next frame finishes (the current context's state after its
// frame): a move of the keyboard's focus (SetKeyboardFocusHere, a key that moves it) or an item to activate,
// the first item of a window appearing, a tab chosen for its bar (SetSelected, a tab closed) or a bar that
// still scrolls, lays out or reorders, a popup opened after the place where it is drawn, a window hidden for
// its first frames while it measures its contents or fitting its size.
bool LibraryWantsNextFrame();
