/*
 * Constructs, clears, resets and destroys the text widget's state, and starts a gutter flash.
 * TextViewClearText releases the text and slice array, and both Destroy and Reset call it first.
 * Reset then restores the defaults through TextViewInit while carrying over the line-number switch
 * and the two owned strings.
 */
#include "session/views/text_view.h"

#include <stdlib.h>
#include <string.h>

void TextViewInit(TextView* view) {
    memset(view, 0, sizeof(*view));
    view->tab_size = kTextViewTabSize;
    view->show_line_numbers = 1;
    view->text_start = kTextViewTextStart;
    view->left_margin = kTextViewLeftMargin;
    view->selection_mode = kSelectionNormal;
    view->last_click_time = -1.0f;
    view->flash_timer = -1.0f;
    // First -1 and last -2 give an empty drawn range.
    view->first_drawn_line = -1;
    view->last_drawn_line = -2;
}

void TextViewClearText(TextView* view) {
    free(view->text);
    free(view->lines);
    // Nulling the pointers makes a second clear free null, which does nothing.
    view->text = nullptr;
    view->lines = nullptr;
    view->text_length = 0;
    view->prefix_length = 0;
    view->line_count = 0;
}

void TextViewDestroy(TextView* view) {
    TextViewClearText(view);
    free(view->add_watch_text);
    free(view->hovered_expression);
    view->add_watch_text = nullptr;
    view->hovered_expression = nullptr;
}

void TextViewReset(TextView* view) {
    // The text is freed before TextViewInit, whose memset would otherwise drop the pointers and
    // leave the buffers unreleased.
    TextViewClearText(view);
    u8 show_line_numbers = view->show_line_numbers;
    char* add_watch_text = view->add_watch_text;
    char* hovered_expression = view->hovered_expression;
    // Init zeroes the strings' pointers, so they are saved before it and put back after it to stay
    // owned by the view.
    TextViewInit(view);
    view->show_line_numbers = show_line_numbers;
    view->add_watch_text = add_watch_text;
    view->hovered_expression = hovered_expression;
}

void TextViewFlashBreakpoint(TextView* view, u32 breakpoint_id) {
    // Starting a flash while one runs restarts the timer and switches to the new id.
    view->flash_timer = kTextViewFlashSeconds;
    view->flash_breakpoint_id = breakpoint_id;
}
