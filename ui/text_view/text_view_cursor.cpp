// The cursor, the selection and its anchors, and the keyboard moves.
#include "imgui.h"
#include "ui/text_view/text_view_model.h"

// Sanitizes on read without storing the result, so the stored cursor may still sit out of range.
TextPosition TextViewGetCursor(const TextView* view) { return TextViewSanitizeCoordinates(view, view->cursor); }

void TextViewSetCursor(TextView* view, TextPosition position) {
    if (view->cursor == position) return;
    view->cursor = TextViewSanitizeCoordinates(view, position);
    TextViewEnsureCursorVisible(view, false);
}

static i32 LineLength(const TextView* view, i32 line) {
    return line >= 0 && line < view->line_count ? view->lines[line].length : 0;
}

// Every setter of the selection goes through here, so both ends are sanitized and ordered start <=
// end.
void TextViewSetSelection(TextView* view, TextPosition start, TextPosition end, u32 mode) {
    TextPosition s = TextViewSanitizeCoordinates(view, start);
    TextPosition e = TextViewSanitizeCoordinates(view, end);
    if (s > e) {
        TextPosition t = s;
        s = e;
        e = t;
    }
    // Word mode snaps the range to word bounds, found by FindWordStart and FindWordEnd from the
    // ordered start.
    if (mode == kSelectionWord) {
        s = TextViewFindWordStart(view, s);
        e = TextViewFindWordEnd(view, s);
    } else if (mode == kSelectionLine) {
        s.column = 0;
        e.column = LineLength(view, e.line);
    }
    view->selection_start = s;
    view->selection_end = e;
}

void TextViewSelectAll(TextView* view) {
    // Everything, the last line included, so that Copy copies the whole text.
    view->selection_start = TextPosition{0, 0};
    // An empty view yields {0,0} to {0,0}, because LineLength gives 0 for an out-of-range line.
    i32 last = view->line_count > 0 ? view->line_count - 1 : 0;
    view->selection_end = TextPosition{last, LineLength(view, last)};
}

// Strict comparison: equal ends mean no selection, so Copy falls back to the cursor's line.
bool TextViewHasSelection(const TextView* view) { return view->selection_end > view->selection_start; }

std::string TextViewCopyText(const TextView* view) {
    if (TextViewHasSelection(view)) return TextViewGetText(view, view->selection_start, view->selection_end);
    if (view->line_count <= 0) return std::string();
    TextPosition cursor = TextViewGetCursor(view);
    const LineSlice& line = view->lines[cursor.line];
    i32 length = line.length;
    // The line without its ending; a Windows line ending loses its carriage return too.
    if (length > 0 && line.start[length - 1] == '\n') {
        length--;
        if (length > 0 && line.start[length - 1] == '\r') length--;
    }
    return std::string(line.start, static_cast<size_t>(length));
}

void TextViewCopy(TextView* view) {
    std::string text = TextViewCopyText(view);
    // An empty result, such as a blank line, leaves the clipboard untouched.
    if (!text.empty()) ImGui::SetClipboardText(text.c_str());
}

// Anchors after a move towards the start of the text (up, left, home).
static void AnchorsTowardsStart(TextView* view, TextPosition old, bool shift) {
    if (!shift) {
        view->interactive_start = view->interactive_end = view->cursor;
    } else if (old == view->interactive_start) {
        view->interactive_start = view->cursor;
    } else if (old == view->interactive_end) {
        view->interactive_end = view->cursor;
    } else {
        view->interactive_start = view->cursor;
        view->interactive_end = old;
    }
}

// Anchors after a move towards the end of the text (down, right, end).
static void AnchorsTowardsEnd(TextView* view, TextPosition old, bool shift) {
    if (!shift) {
        view->interactive_start = view->interactive_end = view->cursor;
    } else if (old == view->interactive_end) {
        // Only this branch sanitizes the anchor, so the end anchor stays a valid position.
        view->interactive_end = TextViewSanitizeCoordinates(view, view->cursor);
    } else if (old == view->interactive_start) {
        view->interactive_start = view->cursor;
    } else {
        view->interactive_start = old;
        view->interactive_end = view->cursor;
    }
}

static void SelectFromAnchors(TextView* view, u32 mode) {
    TextViewSetSelection(view, view->interactive_start, view->interactive_end, mode);
}

void TextViewMoveUp(TextView* view, i32 amount, bool shift) {
    TextPosition old = view->cursor;
    i64 line = static_cast<i64>(view->cursor.line) - amount;
    view->cursor.line = line < 0 ? 0 : static_cast<i32>(line);
    // A move that changed nothing leaves the anchors and the selection as they were. The column is
    // kept as is; readers sanitize it later.
    if (view->cursor == old) return;
    AnchorsTowardsStart(view, old, shift);
    SelectFromAnchors(view, kSelectionNormal);
    TextViewEnsureCursorVisible(view, false);
}

void TextViewMoveDown(TextView* view, i32 amount, bool shift) {
    TextPosition old = view->cursor;
    i64 line = static_cast<i64>(view->cursor.line) + amount;
    i64 last = view->line_count - 1;
    if (line > last) line = last;
    view->cursor.line = line < 0 ? 0 : static_cast<i32>(line);
    if (view->cursor == old) return;
    AnchorsTowardsEnd(view, old, shift);
    SelectFromAnchors(view, kSelectionNormal);
    TextViewEnsureCursorVisible(view, false);
}

void TextViewMoveLeft(TextView* view, i32 amount, bool shift, bool word) {
    if (view->line_count <= 0) return;
    TextPosition old = view->cursor;
    TextPosition cursor = TextViewSanitizeCoordinates(view, view->cursor);
    for (i32 i = 0; i < amount; i++) {
        if (cursor.column > 0) {
            cursor.column--;
            // A word move jumps to the start of the word it enters; over other bytes it goes one at a time,
            // so that it never stays in place at the start of a word.
            if (word && TextViewIsIdentifierChar(static_cast<u8>(view->lines[cursor.line].start[cursor.column]))) {
                cursor = TextViewFindWordStart(view, cursor);
            }
        } else if (cursor.line > 0) {
            cursor.line--;
            cursor.column = view->lines[cursor.line].length;
        }
    }
    view->cursor = cursor;
    AnchorsTowardsStart(view, old, shift);
    // Shift with word selects whole words between the anchors.
    SelectFromAnchors(view, shift && word ? kSelectionWord : kSelectionNormal);
    TextViewEnsureCursorVisible(view, false);
}

void TextViewMoveRight(TextView* view, i32 amount, bool shift, bool word) {
    if (view->line_count <= 0) return;
    TextPosition old = view->cursor;
    TextPosition cursor = TextViewSanitizeCoordinates(view, view->cursor);
    for (i32 i = 0; i < amount; i++) {
        i32 length = view->lines[cursor.line].length;
        if (cursor.column < length) {
            cursor.column++;
            // Each step first leaves the current byte, then FindWordEnd carries it to the end of
            // the word it is in.
            if (word) cursor = TextViewFindWordEnd(view, cursor);
        } else if (cursor.line < view->line_count - 1) {
            cursor.line++;
            cursor.column = 0;
        }
    }
    view->cursor = cursor;
    AnchorsTowardsEnd(view, old, shift);
    SelectFromAnchors(view, shift && word ? kSelectionWord : kSelectionNormal);
    TextViewEnsureCursorVisible(view, false);
}

void TextViewMoveHome(TextView* view, bool shift) {
    TextPosition old = view->cursor;
    if (view->cursor.column != 0) {
        view->cursor = TextViewSanitizeCoordinates(view, TextPosition{view->cursor.line, 0});
        TextViewEnsureCursorVisible(view, false);
    }
    // The early return covers a cursor already at column 0, which leaves the selection unchanged.
    if (view->cursor == old) return;
    AnchorsTowardsStart(view, old, shift);
    SelectFromAnchors(view, kSelectionNormal);
}

void TextViewMoveEnd(TextView* view, bool shift) {
    TextPosition old = view->cursor;
    TextPosition line_end = TextViewSanitizeCoordinates(view, view->cursor);
    // The target is the line's full length, so on a line that keeps its ending, End lands after
    // that ending's bytes.
    line_end.column = LineLength(view, line_end.line);
    if (view->cursor.column != line_end.column) {
        view->cursor = line_end;
        TextViewEnsureCursorVisible(view, false);
    }
    if (view->cursor == old) return;
    AnchorsTowardsEnd(view, old, shift);
    SelectFromAnchors(view, kSelectionNormal);
}

void TextViewMoveTop(TextView* view, bool shift) {
    TextPosition old = view->cursor;
    if (view->cursor != TextPosition{0, 0}) {
        view->cursor = TextViewSanitizeCoordinates(view, TextPosition{0, 0});
        TextViewEnsureCursorVisible(view, false);
    }
    if (view->cursor == old) return;
    // The anchors are set directly: top to the old position with shift, otherwise both on the top.
    view->interactive_start = view->cursor;
    view->interactive_end = shift ? old : view->cursor;
    SelectFromAnchors(view, kSelectionNormal);
}

void TextViewMoveBottom(TextView* view, bool shift) {
    TextPosition old = view->cursor;
    TextPosition bottom{view->line_count > 0 ? view->line_count - 1 : 0, 0};
    if (view->cursor != bottom) {
        view->cursor = TextViewSanitizeCoordinates(view, bottom);
        TextViewEnsureCursorVisible(view, false);
    }
    // No early return, so Bottom always resets the selection, even when the cursor is already
    // there. The anchors use column 0 of the last line.
    view->interactive_end = bottom;
    view->interactive_start = shift ? TextViewSanitizeCoordinates(view, old) : bottom;
    SelectFromAnchors(view, kSelectionNormal);
}

i32 TextViewPageMoveLines(f32 window_height, f32 line_height) {
    // A zero, negative or NaN line height falls back to one line.
    if (!(line_height > 0.0f)) return 1;
    f32 lines = (window_height - 20.0f) / line_height;
    // A huge or odd height must not overflow the conversion.
    if (!(lines < 1.0e9f)) lines = 1.0e9f;
    // The cast truncates toward zero, so negatives are pushed down first. A 400 px window with 16
    // px lines gives (400 - 20) / 16 = 23.75, truncated to 23, minus 4 = 19; anything below 1
    // becomes 1.
    i32 page = static_cast<i32>(lines >= 0.0f ? lines : lines - 1.0f) - 4;
    return page < 1 ? 1 : page;
}
