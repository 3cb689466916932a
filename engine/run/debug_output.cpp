// OUTPUT_DEBUG_STRING events: the program's text read whole up to the cap, handed to the UI in
// pieces the text ring holds, and a text that was cut marked as such.
#include <stdio.h>
#include <string.h>

#include "engine/run/debug_loop.h"
#include "foundation/memory_view.h"
#include "foundation/scratch_arena.h"

namespace {

// The chunk of one ReadProcessMemory call while a text is read or counted.
constexpr u64 kTextChunk = 64 * 1024;

// The index of the first unit of unit_size zero bytes in [from, to) of bytes, or to.
u64 find_terminator(const u8* bytes, u64 from, u64 to, u64 unit_size) {
    for (u64 i = from - from % unit_size; i + unit_size <= to; i += unit_size) {
        bool zero = true;
        for (u64 b = 0; b < unit_size; b++) zero = zero && bytes[i + b] == 0;
        if (zero) return i;
    }
    return to;
}

// Reads as much of [address, address + size) as the target has, up to the first page it cannot
// read: the bytes read.
u64 read_upto(HANDLE process, u64 address, u8* out, u64 size) {
    SIZE_T read = 0;
    if (ReadProcessMemory(process, reinterpret_cast<void*>(address), out, size, &read) && read == size) return size;
    u64 got = 0;
    while (got < size) {
        u64 want = kMemoryViewPageSize - ((address + got) & (kMemoryViewPageSize - 1));
        if (want > size - got) want = size - got;
        read = 0;
        if (!ReadProcessMemory(process, reinterpret_cast<void*>(address + got), out + got, want, &read) || read != want)
            break;
        got += want;
    }
    return got;
}

struct DebugText {
    u64 length;   // bytes taken, a multiple of the unit
    u8 cut;       // the text goes on past the cap
    u64 total;    // a cut text's whole length in bytes; 0 when its end was not found
};

// Reads the target's text: at least the announced bytes, then on to its NUL when none came within
// them (the event's count is 16 bits wide and wraps for a text of 64 KiB or more), at most cap bytes.
DebugText read_debug_text(HANDLE process, u64 address, u64 announced, u64 unit_size, u8* out, u64 cap) {
    DebugText text = {0, 0, 0};
    u64 got = 0;
    while (got < cap) {
        u64 want = cap - got < kTextChunk ? cap - got : kTextChunk;
        u64 read = read_upto(process, address + got, out + got, want);
        u64 before = got;
        got += read;
        u64 end = find_terminator(out, before, got, unit_size);
        if (end < got) {
            text.length = end;
            return text;
        }
        if (read < want) {
            // The memory ends: the text is what was read, or nothing when not even the count was there.
            text.length = got >= announced ? got - got % unit_size : 0;
            return text;
        }
    }
    text.length = cap - cap % unit_size;
    text.cut = 1;
    // Followed on to its end to say how long it was, without keeping it.
    ScratchScope scope;
    u8* chunk = static_cast<u8*>(scratch_alloc(kTextChunk));
    if (!chunk) return text;
    for (u64 at = text.length; at < text.length + kDebugTextCountLimit;) {
        u64 read = read_upto(process, address + at, chunk, kTextChunk);
        u64 end = find_terminator(chunk, 0, read, unit_size);
        if (end < read) {
            text.total = at + end;
            text.cut = text.total > text.length;  // a NUL right at the cap: nothing was cut
            return text;
        }
        if (read < kTextChunk) {
            text.total = at + read - read % unit_size;
            text.cut = text.total > text.length;
            return text;
        }
        at += read;
    }
    return text;
}

// One piece of a text into the ring and out as an output event, once the UI has made room for it.
// False when nothing was posted.
bool post_piece(EngineState* state, const u8* bytes, u64 size, bool utf16) {
    // The room covers the piece, its NUL and a UTF-8 copy of a UTF-16 piece (at most 1.5 times its bytes).
    u64 room = size + 1 + (utf16 ? size / 2 * 3 + 1 : 0);
    if (!dbg_wait_for_output_room(state, room)) return false;
    const char* posted = nullptr;
    // Wine hands every text over as 8-bit; Windows gives UTF-16 to a WaitForDebugEventEx caller.
    if (utf16) posted = dbg_text_ring_put_utf16(state, reinterpret_cast<const wchar_t*>(bytes), static_cast<u32>(size / 2));
    else posted = dbg_text_ring_put(state, reinterpret_cast<const char*>(bytes), size);
    if (posted) dbg_post_output_text(state, posted);
    return posted != nullptr;
}

}  // namespace

bool dbg_post_output_line(EngineState* state, const char* text) {
    return post_piece(state, reinterpret_cast<const u8*>(text), strlen(text), false);
}

void dbg_on_output_string(DebugLoop* loop) {
    EngineState* state = loop->state;
    const OUTPUT_DEBUG_STRING_INFO& info = loop->event.u.DebugString;
    u64 announced = info.nDebugStringLength;
    u64 unit_size = info.fUnicode ? 2 : 1;
    ScratchScope scope;
    u8* text = static_cast<u8*>(scratch_alloc(kMaxDebugTextBytes + 2));
    if (!text) return;
    DebugText read = read_debug_text(state->process, reinterpret_cast<u64>(info.lpDebugStringData), announced, unit_size,
                                     text, kMaxDebugTextBytes);
    u64 n = read.length;
    // Past the announced count the NUL only counts where the count wrapped: at a multiple of 64 Ki
    // bytes beyond it. Otherwise the announced count holds, as for a text without its NUL.
    if (!read.cut && n >= announced && ((n + unit_size) & 0xFFFF) != (announced & 0xFFFF))
        n = announced - announced % unit_size;
    if (n == 0) return;
    if (!info.fUnicode) n = strnlen(reinterpret_cast<const char*>(text), n);
    // The text ring holds a quarter of its size at a time: a longer text goes out in pieces, in order
    // (the target waits in its output call meanwhile), never split inside a UTF-16 surrogate pair.
    u64 piece_cap = state->text_ring.size / 4 / 3;
    piece_cap -= piece_cap % 2;
    for (u64 at = 0; at < n;) {
        u64 size = n - at < piece_cap ? n - at : piece_cap;
        if (info.fUnicode && at + size < n) {
            u16 last;
            memcpy(&last, text + at + size - 2, 2);
            if (last >= 0xD800 && last < 0xDC00) size -= 2;
        }
        post_piece(state, text + at, size, info.fUnicode != 0);
        at += size;
    }
    if (!read.cut) return;
    char note[128];
    u64 shown = n / unit_size;
    int length = read.total
                     ? snprintf(note, sizeof(note), "... [cut: %llu of %llu characters shown]\n",
                                static_cast<unsigned long long>(shown), static_cast<unsigned long long>(read.total / unit_size))
                     : snprintf(note, sizeof(note), "... [cut: %llu of more than %llu characters shown]\n",
                                static_cast<unsigned long long>(shown),
                                static_cast<unsigned long long>((kMaxDebugTextBytes + kDebugTextCountLimit) / unit_size));
    post_piece(state, reinterpret_cast<const u8*>(note), static_cast<u64>(length), false);
}
