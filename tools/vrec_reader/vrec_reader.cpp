/*
 * Parses a stream of nested little-endian records into ReadNode trees and renders single nodes as
 * text. Reader is a bounded cursor: read_record reads a fixed header, then reads the kind-specific
 * body through a copy of the Reader whose size is cut to the record's end, recursing through
 * read_children and read_preview. All copies share one patched vector, which gathers the byte
 * offsets of every record end, preview length, children length and child count field read. A
 * stream cut at the end of the data counts as truncated; any other inconsistency keeps the first
 * error with its byte position, and vrec_read_stream returns the roots read up to that point
 * either way.
 */
#include "tools/vrec_reader/vrec_reader.h"

#include <stdio.h>
#include <string.h>

#include "symbols/cv_basic_types.h"

namespace {

// Copies of a Reader share data and patched; a caller that reads through a copy must copy pos,
// error and truncated back itself.
struct Reader {
    const u8* data;
    u64 size;
    u64 pos;
    bool truncated;
    std::string error;
    std::vector<u64>* patched;

    // Once an error or truncation is recorded every read fails without moving pos. Testing n
    // against size - pos, not pos + n against size, cannot overflow while pos <= size: with size
    // 10 and pos 8, need(4) sets truncated.
    bool need(u64 n) {
        if (!error.empty() || truncated) return false;
        if (n > size - pos) {
            truncated = true;
            return false;
        }
        return true;
    }
    bool u8_(u8* out) {
        if (!need(1)) return false;
        *out = data[pos++];
        return true;
    }
    bool u16_(u16* out) {
        if (!need(2)) return false;
        *out = static_cast<u16>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool u32_(u32* out) {
        if (!need(4)) return false;
        *out = 0;
        for (int i = 0; i < 4; ++i) *out |= u32(data[pos + i]) << (8 * i);
        pos += 4;
        return true;
    }
    bool u64_(u64* out) {
        if (!need(8)) return false;
        *out = 0;
        for (int i = 0; i < 8; ++i) *out |= u64(data[pos + i]) << (8 * i);
        pos += 8;
        return true;
    }
    bool bytes_(u64 n, std::vector<u8>* out) {
        if (!need(n)) return false;
        out->assign(data + pos, data + pos + n);
        pos += n;
        return true;
    }
    // u16 length with the NUL, then the text; length 0: no text.
    bool text_(std::string* out) {
        u16 length = 0;
        if (!u16_(&length)) return false;
        if (length == 0) return true;
        if (!need(length)) return false;
        // The length counts the NUL, so "abc" is stored with length 4 and its last byte must be 0;
        // assign stops at the first NUL, so an inner zero byte shortens the text.
        if (data[pos + length - 1] != 0) return fail("text without its NUL");
        out->assign(reinterpret_cast<const char*>(data + pos));
        pos += length;
        return true;
    }
    // Only the first failure is kept, with the position at which it was found.
    bool fail(const std::string& what) {
        if (error.empty()) error = what + " at " + std::to_string(pos);
        return false;
    }
};

std::string hex(u64 v) {
    char b[24];
    snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// Type 0x40 with 4 bytes prints as a float and 0x41 with 8 bytes as a double; any other type is
// read as an integer of up to 8 bytes.
std::string basic_value(u16 type, const u8* bytes, u64 size) {
    if (type == 0x40 && size == 4) {
        float f;
        memcpy(&f, bytes, 4);
        char b[32];
        snprintf(b, sizeof b, "%g", f);
        return b;
    }
    if (type == 0x41 && size == 8) {
        double d;
        memcpy(&d, bytes, 8);
        char b[32];
        snprintf(b, sizeof b, "%g", d);
        return b;
    }
    // Zero or more than 8 bytes print as hex in stored order, for example 01 02 as "0102".
    if (size == 0 || size > 8) {
        std::string s;
        for (u64 i = 0; i < size; ++i) {
            char b[4];
            snprintf(b, sizeof b, "%02x", bytes[i]);
            s += b;
        }
        return s;
    }
    u64 v = 0;
    for (u64 i = 0; i < size; ++i) v |= u64(bytes[i]) << (8 * i);
    // Sign extension by xor and subtract: size 2, bytes ff ff gives v 0xffff and sign 0x8000, so
    // (0x7fff - 0x8000) wraps to the u64 of -1 and prints "-1".
    if (cv_basic_is_signed(type) && size < 8) {
        u64 sign = u64(1) << (size * 8 - 1);
        v = (v ^ sign) - sign;
    }
    return cv_basic_is_signed(type) ? std::to_string(static_cast<i64>(v)) : std::to_string(v);
}

// A preview block is a u64 length followed by one-byte tokens, some with operands, ending with
// token 13; it fills preview with display text and preview_codes with each token's number and
// operands.
bool read_preview(Reader& r, ReadNode* node) {
    u64 length = 0;
    u64 length_at = r.pos;
    if (!r.u64_(&length)) return false;
    // The offset is recorded before the length is checked, so it is listed even for a cut block.
    r.patched->push_back(length_at);
    node->has_preview = true;
    u64 start = r.pos;
    // A block longer than the data left is taken as a cut stream, not an error.
    if (length > r.size - r.pos) {
        r.truncated = true;
        return false;
    }
    // Tokens are read through p, bounded at the block's end, so no operand can reach past the
    // block.
    Reader p = r;
    p.size = start + length;
    bool ended = false;
    while (p.pos < p.size && !ended) {
        u8 token = 0;
        p.u8_(&token);
        std::string codes = std::to_string(token);
        switch (token) {
        case 0: node->preview += " "; break;
        case 1: node->preview += "("; break;
        case 2: node->preview += ")"; break;
        case 3: node->preview += "{"; break;
        case 4: node->preview += "}"; break;
        case 5: node->preview += ","; break;
        case 6: node->preview += "..."; break;
        case 7: case 8: case 9: {
            std::string t;
            if (!p.text_(&t)) break;
            codes += ":" + t;
            // Token 7 shows its text as a name with "=", 8 in quotes and 9 as it is: token 7 "x"
            // then token 11 holding 5 gives "x=5".
            node->preview += token == 7 ? t + "=" : token == 8 ? "\"" + t + "\"" : t;
            break;
        }
        case 10: {
            u64 v = 0;
            if (!p.u64_(&v)) break;
            node->preview += hex(v);
            break;
        }
        case 11: {
            u16 type = 0;
            u8 size = 0;
            std::vector<u8> bytes;
            if (!p.u16_(&type) || !p.u8_(&size) || !p.bytes_(size, &bytes)) break;
            // Token 11's code keeps its type and size, as in "11:0x74:4", beside the formatted
            // value in preview.
            codes += ":" + hex(type) + ":" + std::to_string(size);
            node->preview += basic_value(type, bytes.data(), size);
            break;
        }
        case 12: node->preview += "?"; break;
        case 13: ended = true; break;
        default: p.fail("unknown preview token " + std::to_string(token)); break;
        }
        if (!node->preview_codes.empty()) node->preview_codes += " ";
        node->preview_codes += codes;
    }
    if (!p.error.empty()) return r.fail(p.error);
    bool at_data_end = start + length == r.size;
    // An unfinished block that ends exactly at the end of the data was cut with the stream, so it
    // is truncation rather than an error.
    if ((p.truncated || (length != 0 && !ended)) && at_data_end) {
        r.truncated = true; // a block cut with the stream
        return false;
    }
    if (p.truncated) return r.fail("preview token runs past its block");
    // A nonzero block must end with token 13 on its last byte; a zero-length block is an empty
    // preview.
    if (length != 0 && (!ended || p.pos != p.size)) return r.fail("preview block does not end with token 13");
    // r moves to the block's end; p's position is not copied back.
    r.pos = start + length;
    return true;
}

bool read_record(Reader& r, ReadNode* node, bool with_preview);

// Records that fill exactly a children length.
bool read_children(Reader& r, ReadNode* node, bool named, u64 expected) {
    u64 length = 0;
    u64 length_at = r.pos;
    if (!r.u64_(&length)) return false;
    r.patched->push_back(length_at);
    u64 start = r.pos;
    // When the length runs past the data, children are still read up to the data's end so the
    // partial ones are kept before truncation is reported.
    bool fits = length <= r.size - start;
    while (r.pos < start + length || (!fits && r.pos < r.size)) {
        ReadNode child;
        // Aggregate children each have a text name before their record.
        if (named && !r.text_(&child.name)) return false;
        bool ok = read_record(r, &child, true);
        // A child is kept even when its read failed, so the tree shows where reading stopped.
        node->children.push_back(child);
        if (!ok) return false;
    }
    if (!fits) {
        r.truncated = true;
        return false;
    }
    if (r.pos != start + length) return r.fail("children run past their length");
    // Fewer children than announced, with the block ending at the data's end, means the stream was
    // cut.
    if (node->children.size() < expected && r.pos == r.size) {
        r.truncated = true; // children cut with the stream
        return false;
    }
    // The expected count is 1 for kind 0x1002, the count field for 0x1006 and the u16 count for
    // 0x1003 and 0x1004.
    if (node->children.size() != expected)
        return r.fail("announced " + std::to_string(expected) + " children, found " +
                      std::to_string(node->children.size()));
    return true;
}

// The header is a u64 end offset (absolute, one past the record's last byte), u16 kind, u32 id,
// u64 address, u32 flags and u64 size, 34 bytes in all.
bool read_record(Reader& r, ReadNode* node, bool with_preview) {
    u64 start = r.pos;
    u64 end = 0;
    if (!r.u64_(&end) || !r.u16_(&node->kind) || !r.u32_(&node->id) || !r.u64_(&node->address) ||
        !r.u32_(&node->flags) || !r.u64_(&node->size))
        return false;
    // start is where the end field itself sits.
    r.patched->push_back(start);
    if (end > r.size) return r.fail("end past the data");
    if (end <= start) return r.fail("end before the record");
    // The data given may be a cut stream: read no further than the record's end.
    Reader inner = r;
    inner.size = end;
    bool ok = true;
    u16 kind = node->kind;
    // Kinds 0 and 3 have only the header, which must carry zero address, flags and size.
    if (kind == 0 || kind == 3) {
        if (node->address || node->flags || node->size) ok = inner.fail("kind 0 or 3 with address, flags or size");
    } else {
        ok = inner.text_(&node->text);
        // Kinds below 0x1000 carry their text and then size raw bytes, formatted later with the
        // kind as the basic type.
        if (ok && kind < 0x1000) {
            ok = inner.bytes_(node->size, &node->bytes);
        } else if (ok) {
            switch (kind) {
            case 0x1001:
                ok = inner.u8_(&node->is_signed) && inner.u64_(&node->value) && inner.u64_(&node->value_size) &&
                     inner.text_(&node->enumerator);
                break;
            case 0x1002:
                // with_preview is false only for the first root, when vrec_read_stream was asked
                // for no root preview; flag bit 0 adds exactly one child.
                ok = inner.u64_(&node->value) && (!with_preview || read_preview(inner, node));
                if (ok && (node->flags & 1)) ok = read_children(inner, node, false, 1);
                break;
            case 0x1003:
            case 0x1004: {
                u64 size = 0;
                ok = inner.u64_(&size) && (!with_preview || read_preview(inner, node));
                // The body's own size must match the header's size.
                if (ok && size != node->size) ok = inner.fail("aggregate size differs from the header's");
                if (ok && (node->flags & 1)) {
                    u16 count = 0;
                    u64 count_at = inner.pos;
                    ok = inner.u16_(&count);
                    inner.patched->push_back(count_at);
                    node->child_count = count;
                    if (ok) ok = read_children(inner, node, true, count);
                }
                break;
            }
            case 0x1005:
                ok = inner.u64_(&node->value);
                break;
            case 0x1006:
                ok = inner.u64_(&node->array_address) && inner.u64_(&node->count) &&
                     (!with_preview || read_preview(inner, node));
                if (ok && (node->flags & 1)) ok = read_children(inner, node, false, node->count);
                break;
            case 0x1007: {
                u16 size = 0;
                ok = inner.u8_(&node->is_signed) && inner.u16_(&size) && inner.u8_(&node->bits) &&
                     inner.u8_(&node->first_bit) && inner.u64_(&node->value);
                if (ok && size != node->size) ok = inner.fail("bit field size differs from the header's");
                break;
            }
            case 0x1008:
                break; // an error text: the text alone
            case 0x1009:
            case 0x100A:
            case 0x100B:
                ok = inner.u32_(&node->lane_kind) && inner.bytes_(node->size, &node->bytes);
                break;
            default:
                ok = inner.fail("unknown record kind " + hex(kind));
                break;
            }
        }
    }
    // The inner state is copied back even on success, when it is still unset.
    r.error = inner.error;
    r.truncated = inner.truncated;
    if (!ok) {
        // Only a record cut at the end of the data is a prefix; anything else is a misreading.
        if (r.error.empty() && end != r.size) r.fail("record runs past its end " + std::to_string(end));
        // On failure pos is left where the inner read stopped.
        r.pos = inner.pos;
        return false;
    }
    // A body that stops short of its end offset is an error, so each record's end must match what
    // its body reads.
    if (inner.pos != end) return r.fail("record ends at " + std::to_string(inner.pos) + ", its end says " +
                                        std::to_string(end));
    r.pos = end;
    return true;
}

} // namespace

// Records are read back to back until the data ends or one fails; the failed root is still kept.
// root_preview applies to the first record only.
ReadStream vrec_read_stream(const u8* data, u64 size, bool root_preview) {
    ReadStream stream;
    Reader r = {data, size, 0, false, std::string(), &stream.patched_fields};
    bool first = true;
    while (r.pos < r.size) {
        ReadNode node;
        bool ok = read_record(r, &node, first ? root_preview : true);
        stream.roots.push_back(node);
        first = false;
        if (!ok) break;
    }
    // An error outranks truncation: truncated is reported only when no error was found.
    stream.truncated = r.truncated && r.error.empty();
    stream.error = r.error;
    return stream;
}

// One line per node: hex kind and #id, and for kinds other than 0 and 3 the quoted text, flags and
// a kind-specific value.
std::string vrec_node_string(const ReadNode& node) {
    std::string s = hex(node.kind) + " #" + std::to_string(node.id);
    if (node.kind == 0 || node.kind == 3) return s;
    s += " \"" + node.text + "\" f=" + hex(node.flags);
    if (node.kind < 0x1000) {
        // Raw bytes use the kind as their basic type, so a 4-byte node of kind 0x40 prints as a
        // float.
        s += " =" + basic_value(node.kind, node.bytes.data(), node.bytes.size());
    } else if (node.kind == 0x1001) {
        s += " =" + std::to_string(node.is_signed ? static_cast<i64>(node.value) : static_cast<i64>(node.value));
        if (!node.enumerator.empty()) s += " " + node.enumerator;
    } else if (node.kind == 0x1002 || node.kind == 0x1005) {
        s += " =" + hex(node.value);
    } else if (node.kind == 0x1006) {
        s += " n=" + std::to_string(node.count);
    } else if (node.kind == 0x1007) {
        s += " =" + (node.is_signed ? std::to_string(static_cast<i64>(node.value)) : std::to_string(node.value)) +
             " bits " + std::to_string(node.first_bit) + "+" + std::to_string(node.bits);
    } else if (node.kind == 0x1003 || node.kind == 0x1004) {
        s += " size=" + std::to_string(node.size);
    }
    // The preview is shown in brackets only when the record carried one.
    if (node.has_preview) s += " [" + node.preview + "]";
    // The child count is shown only for aggregates whose flag bit 0 announced children.
    if ((node.kind == 0x1003 || node.kind == 0x1004) && (node.flags & 1)) s += " n=" + std::to_string(node.child_count);
    return s;
}

std::string vrec_basic_value_text(u16 type, const u8* bytes, u64 size) { return basic_value(type, bytes, size); }
