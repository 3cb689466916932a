#pragma once
// A text view over a text given as a string, for the tests of the view's model.
#include <gtest/gtest.h>

#include <string>

#include "ui/text_view/text_view_model.h"

// Sets a heap copy of the bytes as the view's text, with a prefix of that many bytes skipped.
void SetViewText(TextView* view, const std::string& bytes, u32 prefix_length = 0);

// A constructed view that is destroyed with the test.
struct ScopedTextView {
    ScopedTextView() { TextViewInit(&view); }
    explicit ScopedTextView(const std::string& text, u32 prefix_length = 0) {
        TextViewInit(&view);
        SetViewText(&view, text, prefix_length);
    }
    ~ScopedTextView() { TextViewDestroy(&view); }
    ScopedTextView(const ScopedTextView&) = delete;
    ScopedTextView& operator=(const ScopedTextView&) = delete;
    TextView view;
};

// "(line, column)" for assertion messages.
std::string PositionText(TextPosition p);
inline TextPosition Pos(i32 line, i32 column) { return TextPosition{line, column}; }

#define EXPECT_POS(expected, actual) EXPECT_EQ(PositionText(expected), PositionText(actual))
