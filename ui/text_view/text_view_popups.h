#pragma once
// The text view's three popups along the bottom edge of its window: "Find in File", "Goto Line###goto"
// in a source view and "Goto Address###gotoaddr" in the disassembly. One state serves every view;
// only one popup is open at a time.
#include "session/views/text_view.h"
#include "ui/text_view/text_search.h"

struct AppState;

constexpr i32 kGotoAddressSize = 512;
// The most bytes of the selection that prefill the find field.
constexpr i32 kFindPrefillMax = 254;

struct TextViewPopupState {
    char find_pattern[kFindPatternSize];
    u8 pattern_not_found;
    i32 goto_line;
    char goto_address[kGotoAddressSize];
};

// The program-wide popup state.
TextViewPopupState* TextViewPopups();

// Fills the find pattern from the view's selection (at most kFindPrefillMax bytes, cut at the first
// carriage return or line feed), or empties it without a selection.
void TextViewPrefillFindPattern(const TextView* view, TextViewPopupState* state);
// The line Go To Line moves the cursor to: value - 1, and line 0 for a value below 1.
i32 TextViewGotoLineTarget(i32 value);

// Each draws its popup while it is open; called from TextViewRender inside the view's child window.
void TextViewFindPopup(TextView* view);
void TextViewGotoLinePopup(TextView* view);
void TextViewGotoAddressPopup(TextView* view, AppState* app);
