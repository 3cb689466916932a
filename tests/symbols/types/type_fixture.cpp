/*
 * Builds CodeView type records by hand for tests. Free functions make field-list subrecords.
 * TypeTable appends whole records and returns sequential type indices, starting at
 * kCvFirstTypeIndex. TypeView indexes those records with the TPI reader and fills its hash
 * buckets. Records get their length prefix and four-byte padding as they are added, and bytes()
 * concatenates them for bucket_numbers, tpi_stream and TypeView alike. A TypeView copies the bytes
 * into its own arena, so its view reads memory that its destructor releases.
 */
#include "type_fixture.h"

#include <string.h>

#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"

// Values 0 to 0x7FFF are written as the bare two-byte value with no leaf kind. For example 8 gives
// 08 00, -4 gives LF_SHORT then FC FF, 40000 gives LF_USHORT then 40 9C, and 70000 gives LF_LONG
// then four bytes. Anything outside 32 bits gives LF_QUADWORD with the low word first.
void type_put_numeric(TypeBytes& b, i64 value) {
    if (value >= 0 && value < 0x8000) {
        put_u16(b, static_cast<u16>(value));
    } else if (value >= -0x8000 && value < 0x8000) {
        put_u16(b, LF_SHORT);
        put_u16(b, static_cast<u16>(value));
    } else if (value >= 0 && value <= 0xFFFF) {
        put_u16(b, LF_USHORT);
        put_u16(b, static_cast<u16>(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        put_u16(b, LF_LONG);
        put_u32(b, static_cast<u32>(value));
    } else {
        put_u16(b, LF_QUADWORD);
        put_u32(b, static_cast<u32>(value));
        put_u32(b, static_cast<u32>(static_cast<u64>(value) >> 32));
    }
}

namespace {

// Each pad byte is 0xF0 ORed with the number of bytes still missing to a multiple of four, so a
// size of 6 gains F2 then F1.
void pad(TypeBytes& b) {
    while (b.size() % 4) b.push_back(static_cast<u8>(0xF0 | (4 - b.size() % 4)));
}

} // namespace

TypeBytes sub_member(u32 type, i64 offset, const std::string& name) {
    TypeBytes b;
    put_u16(b, LF_MEMBER);
    put_u16(b, 3);
    put_u32(b, type);
    type_put_numeric(b, offset);
    put_str(b, name);
    pad(b);
    return b;
}

TypeBytes sub_bclass(u32 type, i64 offset) {
    TypeBytes b;
    put_u16(b, LF_BCLASS);
    put_u16(b, 3);
    put_u32(b, type);
    type_put_numeric(b, offset);
    pad(b);
    return b;
}

// The two numeric leaves after the type indices are fixed at 0 and 1, each in its bare two-byte
// form.
TypeBytes sub_vbclass(u32 type, u32 vbptr_type) {
    TypeBytes b;
    put_u16(b, LF_VBCLASS);
    put_u16(b, 3);
    put_u32(b, type);
    put_u32(b, vbptr_type);
    type_put_numeric(b, 0);
    type_put_numeric(b, 1);
    pad(b);
    return b;
}

// This record and the one from sub_index are eight bytes long, already a multiple of four, so
// neither is padded.
TypeBytes sub_vfunctab(u32 type) {
    TypeBytes b;
    put_u16(b, LF_VFUNCTAB);
    put_u16(b, 0);
    put_u32(b, type);
    return b;
}

TypeBytes sub_onemethod(u16 attributes, u32 type, const std::string& name) {
    TypeBytes b;
    put_u16(b, LF_ONEMETHOD);
    put_u16(b, attributes);
    put_u32(b, type);
    // Bits 2 to 4 of the attribute word choose the method kind, and kinds 4 and 6 carry an extra
    // 32-bit field, here always 8, before the name. For example attributes 0x13 give (0x13 >> 2) &
    // 7 = 4, so the field is written.
    u32 property = (attributes >> 2) & 7;
    if (property == 4 || property == 6) put_u32(b, 8);
    put_str(b, name);
    pad(b);
    return b;
}

TypeBytes sub_enumerate(i64 value, const std::string& name) {
    TypeBytes b;
    put_u16(b, LF_ENUMERATE);
    put_u16(b, 3);
    type_put_numeric(b, value);
    put_str(b, name);
    pad(b);
    return b;
}

TypeBytes sub_index(u32 continuation) {
    TypeBytes b;
    put_u16(b, LF_INDEX);
    put_u16(b, 0);
    put_u32(b, continuation);
    return b;
}

TypeBytes sub_raw(const TypeBytes& bytes) { return bytes; }

// The length field counts every byte after itself, pad bytes included, so it is filled in only
// after padding. A 6-byte payload makes 2 + 2 + 6 = 10 bytes, padded to 12, with a length of 10.
// The Nth record added gets kCvFirstTypeIndex + N - 1.
u32 TypeTable::add(u16 kind, const TypeBytes& payload) {
    TypeBytes r;
    put_u16(r, 0);
    put_u16(r, kind);
    r.insert(r.end(), payload.begin(), payload.end());
    pad(r);
    r[0] = static_cast<u8>(r.size() - 2);
    r[1] = static_cast<u8>((r.size() - 2) >> 8);
    records.push_back(r);
    return kCvFirstTypeIndex + static_cast<u32>(records.size() - 1);
}

u32 TypeTable::modifier(u32 type, u16 attributes) {
    TypeBytes b;
    put_u32(b, type);
    put_u16(b, attributes);
    return add(LF_MODIFIER, b);
}

u32 TypeTable::pointer(u32 pointee, u32 size, u32 mode) {
    TypeBytes b;
    put_u32(b, pointee);
    // For the defaults, size 8 and mode 0, the attribute word is 12 | 8 << 13 = 0x1000C.
    put_u32(b, 12 | mode << 5 | size << 13);
    return add(LF_POINTER, b);
}

u32 TypeTable::fieldlist(const std::vector<TypeBytes>& subrecords) {
    TypeBytes b;
    // Subrecords are joined with no separators; each one already carries its own padding.
    for (const TypeBytes& s : subrecords) b.insert(b.end(), s.begin(), s.end());
    return add(LF_FIELDLIST, b);
}

u32 TypeTable::structure(u16 kind, u16 count, u16 property, u32 list, i64 size, const std::string& name,
                         const std::string& unique) {
    TypeBytes b;
    put_u16(b, count);
    // A non-empty unique name sets kCvPropHasUniqueName and is written after the name. An empty
    // one leaves the caller's property bits as given, so the flag is never cleared.
    put_u16(b, static_cast<u16>(property | (unique.empty() ? 0 : kCvPropHasUniqueName)));
    put_u32(b, list);
    put_u32(b, 0);
    put_u32(b, 0);
    type_put_numeric(b, size);
    put_str(b, name);
    if (!unique.empty()) put_str(b, unique);
    return add(kind, b);
}

u32 TypeTable::class2(u16 kind, u16 count, u32 property, u32 list, i64 size, const std::string& name) {
    TypeBytes b;
    // Unlike structure(), the property word is 32 bits wide, the count comes after the two zero
    // words, and there is no unique name.
    put_u32(b, property);
    put_u32(b, list);
    put_u32(b, 0);
    put_u32(b, 0);
    put_u16(b, count);
    type_put_numeric(b, size);
    put_str(b, name);
    return add(kind, b);
}

u32 TypeTable::union_(u16 count, u16 property, u32 list, i64 size, const std::string& name, const std::string& unique) {
    TypeBytes b;
    put_u16(b, count);
    put_u16(b, static_cast<u16>(property | (unique.empty() ? 0 : kCvPropHasUniqueName)));
    put_u32(b, list);
    type_put_numeric(b, size);
    put_str(b, name);
    if (!unique.empty()) put_str(b, unique);
    return add(LF_UNION, b);
}

u32 TypeTable::enum_(u16 count, u16 property, u32 underlying, u32 list, const std::string& name,
                     const std::string& unique) {
    TypeBytes b;
    put_u16(b, count);
    put_u16(b, static_cast<u16>(property | (unique.empty() ? 0 : kCvPropHasUniqueName)));
    put_u32(b, underlying);
    put_u32(b, list);
    put_str(b, name);
    if (!unique.empty()) put_str(b, unique);
    return add(LF_ENUM, b);
}

u32 TypeTable::array(u32 element, i64 size) {
    TypeBytes b;
    put_u32(b, element);
    put_u32(b, 0x23);
    type_put_numeric(b, size);
    // The array record ends with an empty name.
    put_str(b, "");
    return add(LF_ARRAY, b);
}

u32 TypeTable::bitfield(u32 type, u8 length, u8 position) {
    TypeBytes b;
    put_u32(b, type);
    // Length and position are single bytes; add() pads the resulting 6-byte payload to eight.
    b.push_back(length);
    b.push_back(position);
    return add(LF_BITFIELD, b);
}

u32 TypeTable::procedure() {
    TypeBytes b;
    put_u32(b, 0x74);
    b.push_back(0);
    b.push_back(0);
    put_u16(b, 0);
    put_u32(b, 0);
    return add(LF_PROCEDURE, b);
}

TypeBytes TypeTable::bytes() const {
    TypeBytes all;
    for (const TypeBytes& r : records) all.insert(all.end(), r.begin(), r.end());
    return all;
}

std::vector<u32> TypeTable::bucket_numbers(u32 bucket_count) const {
    // Hash each record through a view of its own records; user-defined types by their record hash.
    Arena arena;
    arena_init(&arena);
    // The view is built over a local copy in a local arena, and both are released before
    // returning, so the numbers outlive the view. A hash of 130 with 64 buckets gives bucket 2.
    TypeBytes all = bytes();
    TpiView view;
    tpi_index_records(&arena, all.data(), static_cast<u32>(all.size()), static_cast<u32>(records.size()), &view);
    std::vector<u32> numbers;
    for (u32 i = 0; i < records.size(); ++i) {
        const u8* record = tpi_record(&view, kCvFirstTypeIndex + i);
        u16 kind = cv_record_kind(record);
        bool user_defined = cv_is_udt_record(record) || kind == LF_ENUM;
        u32 hash = user_defined ? pdb_tpi_record_hash(&view, kCvFirstTypeIndex + i) : cv_record_crc32(record);
        numbers.push_back(hash % bucket_count);
    }
    arena_release(&arena);
    return numbers;
}

TypeBytes TypeTable::tpi_stream(u16 hash_stream, u32 bucket_count, u32 hash_values_length, u32 adjusters_offset,
                                u32 adjusters_length) const {
    TypeBytes s;
    TypeBytes all = bytes();
    // The header is 56 bytes, the size given in its second word. It records the first type index
    // and one past the last, then the byte count of the records. After the hash key size of 4 and
    // the bucket count come offset/length pairs: a zero offset with hash_values_length, a zero
    // pair, and then the adjusters pair.
    put_u32(s, 20040203);
    put_u32(s, 56);
    put_u32(s, kCvFirstTypeIndex);
    put_u32(s, kCvFirstTypeIndex + static_cast<u32>(records.size()));
    put_u32(s, static_cast<u32>(all.size()));
    put_u16(s, hash_stream);
    put_u16(s, 0xFFFF);
    put_u32(s, 4);
    put_u32(s, bucket_count);
    put_u32(s, 0);
    put_u32(s, hash_values_length);
    put_u32(s, 0);
    put_u32(s, 0);
    put_u32(s, adjusters_offset);
    put_u32(s, adjusters_length);
    s.insert(s.end(), all.begin(), all.end());
    return s;
}

TypeView::TypeView(const TypeTable& table, u32 bucket_count) : view() {
    arena_init(&arena);
    storage = table.bytes();
    // The records are copied into the arena, so the view does not depend on storage.
    u8* records = static_cast<u8*>(arena_alloc(&arena, storage.size() + 1));
    memcpy(records, storage.data(), storage.size());
    tpi_index_records(&arena, records, static_cast<u32>(storage.size()), static_cast<u32>(table.records.size()), &view);
    std::vector<u32> numbers = table.bucket_numbers(bucket_count);
    // Buckets are built after indexing because they are filled into the same view, using numbers
    // that bucket_numbers computes from its own separate view.
    tpi_build_buckets(&arena, &view, numbers.data(), bucket_count);
}
