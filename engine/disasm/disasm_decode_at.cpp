#include "engine/disasm/disasm_decoder.h"
#include "foundation/memory_view.h"

bool disasm_decode_at(MemoryView* view, u64 address, ZydisDecodedInstruction* out) {
    u8 bytes[kMaxInstructionLength];
    u64 size = kMaxInstructionLength;
    if (!view || !view->read) return disasm_decode_bytes(nullptr, 0, out);
    if (!view->read(address, bytes, size, nullptr, view->user)) {
        // A short instruction at the end of readable memory: the 15 bytes would reach into the
        // next page, which may not exist. Decode what lies before the page boundary instead.
        u64 to_page_end = kMemoryViewPageSize - (address & (kMemoryViewPageSize - 1));
        if (to_page_end >= kMaxInstructionLength) return disasm_decode_bytes(nullptr, 0, out);
        size = to_page_end;
        if (!view->read(address, bytes, size, nullptr, view->user)) return disasm_decode_bytes(nullptr, 0, out);
    }
    return disasm_decode_bytes(bytes, size, out);
}
