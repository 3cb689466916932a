/*
 * Gives a view a NUL-terminated heap copy of a string as its text, and formats positions as text
 * for assertion messages.
 */
#include "text_view_fixture.h"

#include <stdlib.h>
#include <string.h>

void SetViewText(TextView* view, const std::string& bytes, u32 prefix_length) {
    char* buffer = static_cast<char*>(malloc(bytes.size() + 1));
    memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = 0;
    TextViewSetText(view, buffer, prefix_length);
}

std::string PositionText(TextPosition p) {
    return "(" + std::to_string(p.line) + ", " + std::to_string(p.column) + ")";
}
