#pragma once
// Text with a one-pixel outline, as the gutter's arrows are drawn.
#include "foundation/types.h"
#include "imgui.h"

// Draws the text in the outline colour at the nine offsets (dx, dy) for dx, dy in -1, 0, 1 around the
// position, then once in the fill colour at the position itself.
void DrawOutlinedText(ImDrawList* draw_list, const char* text, ImVec2 position, u32 fill_colour, u32 outline_colour);
