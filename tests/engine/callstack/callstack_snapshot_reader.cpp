/*
 * Rebuilds a Snapshot from serialized call-stack bytes: a frame count and overflow flag, then per
 * frame either a collapsed placeholder carrying a hidden count or module, address, offset,
 * function, line, parameter count, return type and parameters. Each parameter is a name followed
 * by a value record whose leading end field gives its whole length, and the record is copied
 * whole. Reader keeps the position and a sticky ok flag, so after the first short read every later
 * get yields zero and consumes nothing.
 */
#include "callstack_snapshot_reader.h"

#include <string.h>

namespace {

struct Reader {
    const u8* data;
    u64 size;
    u64 at;
    bool ok;

    bool take(void* out, u64 n) {
        // Comparing n with size - at rather than at + n with size cannot wrap, since at never
        // passes size; once ok is false it stays false.
        if (!ok || n > size - at) return ok = false;
        memcpy(out, data + at, n);
        at += n;
        return true;
    }
    template <typename T>
    T get() {
        // Zero-initialised so a failed take returns 0 rather than garbage.
        T value{};
        take(&value, sizeof(value));
        return value;
    }
    // u16 length with the NUL, then the bytes; length 0 is no text.
    bool text(std::string* out, bool* present) {
        u16 length = get<u16>();
        *present = length != 0;
        if (!ok || length == 0) return ok;
        // The length counts the NUL: "int" is stored as 4 followed by 'i','n','t',0, and a last
        // byte other than 0 fails the read.
        if (length > size - at || data[at + length - 1] != 0) return ok = false;
        out->assign(reinterpret_cast<const char*>(data + at), length - 1);
        at += length;
        return true;
    }
};

}  // namespace

bool read_callstack_snapshot(const u8* data, u64 size, Snapshot* out, u64* consumed) {
    Reader r = {data, size, 0, true};
    out->frame_count = r.get<u32>();
    out->overflow = r.get<u8>();
    // Stops at the first failure; only fully read frames are pushed, so frames.size() may end
    // below frame_count.
    for (u32 i = 0; r.ok && i < out->frame_count; i++) {
        SnapshotFrame f;
        f.kind = r.get<u8>();
        f.collapsed = f.kind == 1;
        if (f.collapsed) {
            f.hidden = r.get<u32>();
        } else {
            r.text(&f.module, &f.has_module);
            f.address = r.get<u64>();
            f.offset = r.get<u64>();
            r.text(&f.function, &f.has_function);
            f.line = r.get<u32>();
            f.parameter_count = r.get<u32>();
            r.text(&f.return_type, &f.has_return_type);
            for (u32 p = 0; r.ok && p < f.parameter_count; p++) {
                SnapshotParameter parameter;
                bool named = false;
                r.text(&parameter.name, &named);
                // The value record's offsets, its end field included, are counted from here.
                u64 start = r.at;
                parameter.value_end = r.get<u64>();
                parameter.value_kind = r.get<u16>();
                // The first record's end field covers the whole value, counted from its first byte.
                if (!r.ok || parameter.value_end < 34 || parameter.value_end > size - start) {
                    r.ok = false;
                    break;
                }
                parameter.value_offset = start;
                parameter.value.assign(data + start, data + start + parameter.value_end);
                // Jumps to the record's end whatever the kind, skipping the fields not parsed.
                r.at = start + parameter.value_end;
                f.parameters.push_back(parameter);
            }
        }
        if (r.ok) out->frames.push_back(f);
    }
    *consumed = r.at;
    return r.ok;
}
