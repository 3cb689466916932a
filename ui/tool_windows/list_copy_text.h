#pragma once
// The clipboard text of the list windows: one shared 32768-byte buffer, a text cut at 32767 bytes.
#include "ui/common/text_builder.h"

constexpr u64 kListCopyTextSize = 32768;

// An empty builder over the shared buffer (capacity 32767, so that the NUL always fits).
TextBuilder ListCopyTextBegin();
// Terminates the text and hands it to the clipboard; returns it.
const char* ListCopyTextFinish(TextBuilder* builder);
