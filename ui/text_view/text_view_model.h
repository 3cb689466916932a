#pragma once
// The text view's model as plain code: the text and its line slices, positions, the cursor and the
// selection with its three modes, the keyboard moves, words and the expression under a position.
// Nothing here draws; the one exception is that making the cursor visible during a render scrolls
// the view's child window (text_view_draw.h).
#include <string>

#include "session/views/text_view.h"

// Positions compare by line, then by column.
inline bool operator==(TextPosition a, TextPosition b) { return a.line == b.line && a.column == b.column; }
inline bool operator!=(TextPosition a, TextPosition b) { return !(a == b); }
inline bool operator<(TextPosition a, TextPosition b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}
inline bool operator>(TextPosition a, TextPosition b) { return b < a; }
inline bool operator<=(TextPosition a, TextPosition b) { return !(b < a); }
inline bool operator>=(TextPosition a, TextPosition b) { return !(a < b); }

// The most bytes an expression under a position may have.
constexpr i32 kTextExpressionMax = 511;

// Takes ownership of a NUL-terminated heap buffer (C heap), skips prefix_length bytes (a byte-order
// mark) and splits the rest into line slices; the widest line is measured again. Cursor and selection
// stay as they were. A buffer whose text does not fit the view's 32-bit lengths, or whose slices the
// heap refuses, leaves the view empty (the buffer is still taken and released).
void TextViewSetText(TextView* view, char* buffer, u32 prefix_length);
// The first byte of the text (after the prefix); null when there is no buffer.
const char* TextViewTextBegin(const TextView* view);
// The bytes from `from` up to, not including, `to`, line feeds included; both are sanitised first,
// and an empty string comes back when `to` is not after `from`.
std::string TextViewGetText(const TextView* view, TextPosition from, TextPosition to);
// The byte offset of a sanitised position from the start of the text.
i64 TextViewOffsetOf(const TextView* view, TextPosition position);
// The position of a byte offset (clamped to the text) by bisection over the line slices.
TextPosition TextViewPositionOfOffset(const TextView* view, i64 offset);

// The line clamped to the text and the column to that line's length; (0, 0) for an empty text.
TextPosition TextViewSanitizeCoordinates(const TextView* view, TextPosition position);
// The sanitised cursor.
TextPosition TextViewGetCursor(const TextView* view);
// Moves the cursor to the sanitised position and makes it visible; nothing when it is the cursor already.
void TextViewSetCursor(TextView* view, TextPosition position);
// Inside a render it scrolls at once; outside one it records the request for the next render.
void TextViewEnsureCursorVisible(TextView* view, bool centred);
// Sets the selection between two positions (sanitised, ordered): word mode selects the one word at the
// start, line mode whole lines with their line feeds. The mode is not stored.
void TextViewSetSelection(TextView* view, TextPosition start, TextPosition end, u32 mode);
// Selects the whole text, its last line included. Cursor and anchors stay.
void TextViewSelectAll(TextView* view);
// True when the selection's end is after its start.
bool TextViewHasSelection(const TextView* view);
// What Copy puts on the clipboard: the selection, else the cursor's line without its line ending (line
// feed, or carriage return and line feed); empty for an empty text.
std::string TextViewCopyText(const TextView* view);
// Puts TextViewCopyText on the clipboard of the user-interface library; nothing when it is empty.
void TextViewCopy(TextView* view);

// Keyboard moves; shift extends the selection from the anchors, word moves by words.
void TextViewMoveUp(TextView* view, i32 amount, bool shift);
void TextViewMoveDown(TextView* view, i32 amount, bool shift);
void TextViewMoveLeft(TextView* view, i32 amount, bool shift, bool word);
void TextViewMoveRight(TextView* view, i32 amount, bool shift, bool word);
void TextViewMoveHome(TextView* view, bool shift);
void TextViewMoveEnd(TextView* view, bool shift);
// Ctrl+Home and Ctrl+End: the first line's start and the last line's start.
void TextViewMoveTop(TextView* view, bool shift);
void TextViewMoveBottom(TextView* view, bool shift);
// The lines a page moves: the lines that fit in a window of that height less 4, at least 1, so that a
// view shorter than a page still moves the way the key says.
i32 TextViewPageMoveLines(f32 window_height, f32 line_height);

// '0'-'9', 'A'-'Z', 'a'-'z' and '_'.
bool TextViewIsIdentifierChar(u8 byte);
// The start of the word at a position; a position on a byte that is not an identifier byte gives the
// column after it. Unchanged for a position outside its line.
TextPosition TextViewFindWordStart(const TextView* view, TextPosition position);
// The position after the identifier bytes that start at a position.
TextPosition TextViewFindWordEnd(const TextView* view, TextPosition position);
// The expression under a position (a.b[i].c, p->q) for hover evaluation and Add Watch: empty unless the
// position is on an identifier byte, when brackets do not balance, or when it starts with a digit; at
// most kTextExpressionMax bytes.
std::string TextViewExpressionAt(const TextView* view, TextPosition position);
