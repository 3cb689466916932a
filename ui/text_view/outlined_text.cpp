/*
 * Fakes an outline by stamping the string in the outline colour around the position, then drawing
 * the fill on top so the glyphs stay readable.
 */
#include "ui/text_view/outlined_text.h"

void DrawOutlinedText(ImDrawList* draw_list, const char* text, ImVec2 position, u32 fill_colour, u32 outline_colour) {
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            draw_list->AddText(ImVec2(position.x + static_cast<f32>(dx), position.y + static_cast<f32>(dy)),
                               outline_colour, text);
        }
    }
    draw_list->AddText(position, fill_colour, text);
}
