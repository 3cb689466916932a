#pragma once
// The text view's keyboard, mouse and context menu, run inside its child window during a render.
#include <string>

#include "session/views/text_view.h"

struct AppState;

// The keys of the view when its window (or the window that holds it) has the keyboard focus; the
// view then claims the keyboard.
void TextViewHandleKeyboard(TextView* view);
// Hover expression, clicks, drags and the right click that opens the context menu, then the menu.
void TextViewHandleMouse(TextView* view, AppState* app, u32 key, bool show_previous_next, bool show_address,
                         bool show_code_bytes);
// The text Add Watch takes: the expression at the cursor without a selection, the selected text on one
// line, or from the selection's start to the end of its line (line feed included) over several lines.
std::string TextViewAddWatchText(const TextView* view);
// Stores a text into one of the view's owned strings (null for an empty text).
void TextViewStoreString(char** slot, const std::string& text);
// True when the keyboard focus is on the view's child window, on a window inside it, or on the window
// that holds the view; popups opened from the view do not count.
bool TextViewHasKeyboardFocus();
