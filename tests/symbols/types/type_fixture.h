#pragma once
// Hand-made TPI records for tests: a table of records named by their type indices, subrecord
// builders for field lists, and a TpiView over them with buckets made the way a writer makes them
// (user-defined types by name, everything else by CRC).
#include <string>
#include <vector>

#include "../pdb/pdb_builder.h"
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/codeview.h"
#include "symbols/symbol_tables.h"

typedef Bytes TypeBytes;

// A numeric leaf in the smallest form that holds the value (signed forms for negative values).
void type_put_numeric(TypeBytes& b, i64 value);

// Field-list subrecords (each padded to 4 bytes with 0xF3 0xF2 0xF1).
TypeBytes sub_member(u32 type, i64 offset, const std::string& name);
TypeBytes sub_bclass(u32 type, i64 offset);
TypeBytes sub_vbclass(u32 type, u32 vbptr_type);
TypeBytes sub_vfunctab(u32 type);
TypeBytes sub_onemethod(u16 attributes, u32 type, const std::string& name);
TypeBytes sub_enumerate(i64 value, const std::string& name);
TypeBytes sub_index(u32 continuation);
TypeBytes sub_raw(const TypeBytes& bytes);

struct TypeTable {
    std::vector<TypeBytes> records; // each with its length field

    // Appends a record of that kind and payload (padded to 4 bytes); returns its type index.
    u32 add(u16 kind, const TypeBytes& payload);
    u32 modifier(u32 type, u16 attributes = 1);
    u32 pointer(u32 pointee, u32 size = 8, u32 mode = 0);
    u32 fieldlist(const std::vector<TypeBytes>& subrecords);
    u32 structure(u16 kind, u16 count, u16 property, u32 fieldlist, i64 size, const std::string& name,
                  const std::string& unique = std::string());
    u32 class2(u16 kind, u16 count, u32 property, u32 fieldlist, i64 size, const std::string& name);
    u32 union_(u16 count, u16 property, u32 fieldlist, i64 size, const std::string& name,
               const std::string& unique = std::string());
    u32 enum_(u16 count, u16 property, u32 underlying, u32 fieldlist, const std::string& name,
              const std::string& unique = std::string());
    u32 array(u32 element, i64 size);
    u32 bitfield(u32 type, u8 length, u8 position);
    u32 procedure();

    // All records, back to back (the TPI stream after its header).
    TypeBytes bytes() const;
    // The bucket number a writer gives each record.
    std::vector<u32> bucket_numbers(u32 bucket_count) const;
    // The TPI stream: header and records, naming hash_stream (0xFFFF for none).
    TypeBytes tpi_stream(u16 hash_stream, u32 bucket_count, u32 hash_values_length, u32 adjusters_offset,
                         u32 adjusters_length) const;
};

// A view over a table's records with writer-made buckets; the records live in the arena.
struct TypeView {
    Arena arena;
    TpiView view;
    TypeBytes storage;
    explicit TypeView(const TypeTable& table, u32 bucket_count = 64);
    ~TypeView() { arena_release(&arena); }
    TypeView(const TypeView&) = delete;
    TypeView& operator=(const TypeView&) = delete;
};
