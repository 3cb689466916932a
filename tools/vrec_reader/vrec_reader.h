#pragma once
// kdrive and the tests: reads a value-record stream back into a tree and prints it, so that tests
// state the expected tree instead of bytes. The reader checks every length, count and end field it meets.
#include <string>
#include <vector>

#include "foundation/types.h"

struct ReadNode {
    u16 kind = 0;
    u32 id = 0;
    u64 address = 0;
    u32 flags = 0;
    u64 size = 0;
    std::string text;
    std::string name;                 // the name its parent wrote before it, if any
    std::vector<u8> bytes;            // basic value bytes, SIMD bytes
    u64 value = 0;                    // pointer, function pointer, enum, bit field
    u8 is_signed = 0;                 // enum, bit field
    u64 value_size = 0;               // enum
    std::string enumerator;           // enum
    u8 bits = 0, first_bit = 0;       // bit field
    u64 array_address = 0, count = 0; // array
    u32 lane_kind = 0;                // SIMD
    bool has_preview = false;
    std::string preview;              // tokens as shown: {a=1 b=2}, "text", 0x10 ...
    std::string preview_codes;        // tokens as codes: 3 7:a 11:0x74:4 ...
    u32 child_count = 0;              // as announced (aggregates)
    std::vector<ReadNode> children;
};

struct ReadStream {
    std::vector<ReadNode> roots;
    bool truncated = false; // the data ended inside a record
    std::string error;      // empty when every field agreed
    // Stream offsets of the fields filled in after their contents: end fields, lengths, counts.
    std::vector<u64> patched_fields;
};

// root_preview: the first record was written with a node id (a watch root), so it carries a preview.
ReadStream vrec_read_stream(const u8* data, u64 size, bool root_preview);
// One node as one line of text, its children left out.
std::string vrec_node_string(const ReadNode& node);
// A basic value's bytes as text: decimal by the type's signedness, %g for floating types, hex bytes
// for other sizes.
std::string vrec_basic_value_text(u16 type, const u8* bytes, u64 size);
