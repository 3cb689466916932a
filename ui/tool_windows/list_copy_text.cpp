/*
 * One static buffer serves every list copy: Begin hands out a builder over it, and Finish
 * terminates it and sets the clipboard.
 */
#include "ui/tool_windows/list_copy_text.h"

#include "imgui.h"

static char g_CopyText[kListCopyTextSize];

TextBuilder ListCopyTextBegin() { return TextBuilderOn(g_CopyText, kListCopyTextSize - 1); }

const char* ListCopyTextFinish(TextBuilder* builder) {
    builder->buffer[builder->length] = 0;
    ImGui::SetClipboardText(builder->buffer);
    return builder->buffer;
}
