// The system's message texts of error codes (HRESULTs and Win32 errors), asked once per code and run.
#include <windows.h>

#include <string.h>

#include "foundation/utf8.h"
#include "ui/watch/value_text.h"

namespace {

constexpr u32 kMessageWideCapacity = 1024;
// A message this long or longer (in UTF-8) is not kept.
constexpr i32 kMessageMaxBytes = 512;

u32 SystemMessageFromTable(u32 code, wchar_t* out, u32 capacity) {
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, out, capacity,
                          nullptr);
}

SystemMessageSource g_message_source = SystemMessageFromTable;

u32 SlotOfCode(u32 code) {
    u32 h = code;
    h = ((h >> 16) ^ h) * 0x45D9F3Bu;
    h = ((h >> 16) ^ h) * 0x45D9F3Bu;
    h = (h >> 16) ^ h;
    return h & (kSystemMessageCacheSize - 1);
}

// Looks the code up in the system and keeps its trimmed text (or none) in the slot.
void FillSlot(SystemMessageCache* cache, InternTable* table, u32 slot, u32 code) {
    cache->codes[slot] = code;
    cache->slots[slot] = SystemMessageSlot{nullptr, 0};
    wchar_t wide[kMessageWideCapacity];
    u32 units = g_message_source(code, wide, kMessageWideCapacity);
    if (units == 0 || units > kMessageWideCapacity) return;
    char text[kMessageMaxBytes];
    i32 length = utf8_length_of_wide(wide, units);
    if (length <= 0 || length >= kMessageMaxBytes) return;
    length = utf8_from_wide(wide, units, text, kMessageMaxBytes);
    if (length <= 0) return;
    // The table's texts end in a line break and mostly in a period; neither belongs in a value.
    if (length > 2 && text[length - 2] == '\r' && text[length - 1] == '\n') length -= 2;
    if (length > 1 && text[length - 1] == '.') length -= 1;
    TextSpan interned;
    InternString(&interned, table, text, static_cast<u64>(length));
    if (interned.length) cache->slots[slot] = SystemMessageSlot{interned.text, interned.length};
}

void AppendMessage(TextBuilder* builder, const SystemMessageSlot& slot) {
    if (!slot.text || slot.length == 0) return;
    if (builder->length > builder->capacity || builder->capacity - builder->length < slot.length + 2) return;
    TextBuilderAppendWhole(builder, ": ", 2);
    TextBuilderAppendWhole(builder, slot.text, slot.length);
}

}  // namespace

void SetSystemMessageSource(SystemMessageSource source) { g_message_source = source ? source : SystemMessageFromTable; }

void AppendSystemMessageText(SystemMessageCache* cache, InternTable* table, TextBuilder* builder, u32 code) {
    // The empty-slot mark cannot be cached; no message exists for it.
    if (!cache || !table || code == kSystemMessageEmptyCode) return;
    u32 home = SlotOfCode(code);
    for (u32 probe = 0; probe < kSystemMessageCacheSize; probe++) {
        u32 slot = (home + probe) & (kSystemMessageCacheSize - 1);
        if (cache->codes[slot] == code) return AppendMessage(builder, cache->slots[slot]);
        if (cache->codes[slot] == kSystemMessageEmptyCode) {
            FillSlot(cache, table, slot, code);
            return AppendMessage(builder, cache->slots[slot]);
        }
    }
}
