// Record hashes, bucket lookups, hash adjusters, forward references and the loading of the TPI
// stream with its hash stream, on hand-made records and on the debuggees' real PDBs.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "../pdb/pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/pdb.h"
#include "symbols/tpi.h"
#include "type_fixture.h"

namespace {

// Passes the string's own size rather than relying on a terminator, so test names are hashed over
// exactly their characters.
u32 name_hash(const std::string& name) { return pdb_name_hash(name.data(), static_cast<u32>(name.size())); }

// Bit by bit, as the definition of CRC-32 reads (no table): initial 0, no final XOR.
u32 reference_crc(const u8* bytes, size_t size) {
    u32 crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        // `0u - (crc & 1)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values, one bit per step and with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// Three hash rules in one table. A forward reference hashes its whole record by CRC, a definition
// hashes its plain name, and a modifier takes the hash of the definition it modifies. A field list
// or a basic type like 0x74 hashes to 0.
TEST(TpiRecordHash, ForwardReferenceByCrcDefinitionByNameModifierByItsDefinition) {
    TypeTable t;
    u32 forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "Point", "_ZTS5Point");
    u32 list = t.fieldlist({sub_member(0x74, 0, "x"), sub_member(0x74, 4, "y")});
    u32 definition = t.structure(LF_STRUCTURE, 2, 0, list, 8, "Point", "_ZTS5Point");
    u32 constant = t.modifier(definition);
    TypeView v(t, 4096);
    const u8* forward_record = tpi_record(&v.view, forward);
    // The CRC covers the two length bytes plus the `cv_record_length` bytes after them, so the
    // whole record including its length field.
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, forward),
              reference_crc(forward_record, 2u + cv_record_length(forward_record)));
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, definition), name_hash("Point"));
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, constant), name_hash("Point"));
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, list), 0u);
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, 0x74), 0u);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward), definition);
    EXPECT_EQ(cv_find_type_by_hash(&v.view, name_hash("Point")), definition);
    EXPECT_EQ(cv_find_type_by_name(&v.view, "Point", 5), definition);
    // A prefix of the name ("Poin") hashes differently and finds nothing, so lookup by name is not
    // by prefix.
    EXPECT_EQ(cv_find_type_by_name(&v.view, "Poin", 4), 0u);
}

// Two definitions named "Fmt" differ in whether they carry a unique name. A forward reference with
// a unique name must pick the definition with that unique name, even though the later C definition
// shares its plain name.
TEST(TpiRecordHash, AForwardReferenceWithAUniqueNameTakesTheDefinitionOfThatName) {
    // A C++ unit's definition (with a unique name) and, later, a C unit's of the same plain name.
    TypeTable t;
    u32 forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "Fmt", "_ZTS3Fmt");
    u32 wide = t.fieldlist({sub_member(0x74, 0, "x"), sub_member(0x74, 4, "y")});
    u32 cxx = t.structure(LF_STRUCTURE, 2, 0, wide, 8, "Fmt", "_ZTS3Fmt");
    u32 narrow = t.fieldlist({sub_member(0x74, 0, "x")});
    u32 c = t.structure(LF_STRUCTURE, 1, 0, narrow, 4, "Fmt");
    u32 c_forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "Fmt");
    // Unnamed types are matched by their unique name alone.
    u32 anonymous_forward =
        t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "Fmt::<unnamed-tag>", "_ZTSN3FmtUt_E");
    t.structure(LF_STRUCTURE, 1, 0, narrow, 4, "Fmt::<unnamed-tag>");
    // A unique name that no definition has: the one of the plain name.
    u32 other_forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "Fmt", "_ZTS3FmtX");
    TypeView v(t, 4096);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward), cxx);
    // `c_forward` has no unique name and resolves to `c`, not to the earlier `cxx`.
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, c_forward), c);
    // The forward reference names a unique name that the definition at the next record lacks, so
    // the plain-name match on "Fmt::<unnamed-tag>" is not enough and the answer is none.
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, anonymous_forward), 0u);
    // Its unique name matches no record, and the expected answer is `c` rather than `cxx`.
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, other_forward), c);
}

// Unnamed types all have the plain name "<unnamed-tag>" and their definitions are hashed by CRC: a
// forward reference finds its own by unique name, after it or before it, of its own kind, and never
// another unnamed type's.
TEST(TpiRecordHash, AnUnnamedForwardReferenceFindsTheDefinitionOfItsUniqueName) {
    TypeTable t;
    u32 pair = t.fieldlist({sub_member(0x70, 0, "a"), sub_member(0x70, 1, "b")});
    u32 deep = t.fieldlist({sub_member(0x74, 0, "deep")});
    // `early` comes before the forward references that name it. Resolution must search backwards
    // as well as forwards.
    u32 early = t.structure(LF_STRUCTURE, 1, kCvPropHasUniqueName, deep, 4, "Holder::<unnamed-tag>",
                            "_ZTSN6HolderUt1_E");
    u32 forward_pair = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef | kCvPropHasUniqueName, 0, 0,
                                   "Holder::<unnamed-tag>", "_ZTSN6HolderUt0_E");
    u32 forward_deep = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef | kCvPropHasUniqueName, 0, 0,
                                   "Holder::<unnamed-tag>", "_ZTSN6HolderUt1_E");
    // Shares the unique name of `forward_pair` but is a union, so it must resolve to the union
    // definition and the structure must not.
    u32 forward_union = t.union_(0, kCvPropForwardRef | kCvPropHasUniqueName, 0, 0, "Holder::<unnamed-tag>",
                                 "_ZTSN6HolderUt0_E");
    u32 forward_missing = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef | kCvPropHasUniqueName, 0, 0,
                                      "<unnamed-tag>", "_ZTSN6HolderUt9_E");
    // Another type's definition first, then a union of the same unique name, then the structure.
    t.structure(LF_STRUCTURE, 1, kCvPropHasUniqueName, deep, 4, "Holder::<unnamed-tag>", "_ZTSN6HolderUt2_E");
    u32 the_union = t.union_(2, kCvPropHasUniqueName, pair, 2, "Holder::<unnamed-tag>", "_ZTSN6HolderUt0_E");
    u32 the_pair = t.structure(LF_STRUCTURE, 2, kCvPropHasUniqueName, pair, 2, "Holder::<unnamed-tag>",
                               "_ZTSN6HolderUt0_E");
    u32 constant = t.modifier(forward_pair);
    TypeView v(t, 4096);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward_pair), the_pair);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, constant), the_pair);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward_deep), early);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward_union), the_union);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward_missing), 0u);
    // The queries that follow forward references see the definition's members and size.
    EXPECT_EQ(cv_type_size(&v.view, forward_pair), 2u);
    EXPECT_EQ(cv_type_size(&v.view, forward_deep), 4u);
    u32 offset = 0;
    EXPECT_NE(cv_find_member(&v.view, cv_get_class_record(&v.view, forward_pair), "b", 1, &offset), nullptr);
    // `pair` puts "b" at offset 1 (`sub_member(0x70, 1, "b")`), so the member search ran over the
    // definition's field list.
    EXPECT_EQ(offset, 1u);
    EXPECT_EQ(cv_find_member(&v.view, cv_get_class_record(&v.view, forward_deep), "b", 1, &offset), nullptr);
    // Without a hash stream the unique name still leads there.
    TypeView unhashed(t);
    // Zero buckets means no hash lookup, so this resolution must come from a walk over the records
    // themselves.
    unhashed.view.bucket_count = 0;
    EXPECT_EQ(cv_resolve_forward_ref(&unhashed.view, forward_pair), the_pair);
}

TEST(TpiRecordHash, CrcMatchesTheBitwiseDefinitionOverWholeRecords) {
    TypeTable t;
    t.procedure();
    t.pointer(0x74);
    // A 300-character name pushes the record past 255 bytes, so the CRC is checked on a length
    // that needs both bytes of its field.
    t.structure(LF_CLASS, 0, kCvPropForwardRef, 0, 0, std::string(300, 'n'));
    TypeView v(t);
    for (u32 type = 0x1000; type < 0x1003; ++type) {
        const u8* record = tpi_record(&v.view, type);
        EXPECT_EQ(cv_record_crc32(record), reference_crc(record, 2u + cv_record_length(record))) << type;
    }
}

// One row of the hash table below. `by` selects which expected formula the row checks: the name
// hash of `name`, the name hash of `unique`, or the CRC of the whole record.
struct HashCase {
    const char* what;
    u16 property;
    const char* name;
    const char* unique;
    enum { kName, kUnique, kCrc } by;
};

// The rows show that a unique name alone does not change the hash of a plainly named type. An
// unnamed or forward record hashes by CRC when it has a unique name. A scoped one hashes by its
// unique name, or by CRC without one. Each row is checked for structures, unions and enums.
TEST(TpiRecordHash, AnonymousScopedAndUniqueNamedAggregates) {
    const HashCase cases[] = {
        {"plain", 0, "Plain", "", HashCase::kName},
        {"plain with unique name", 0, "Plain", "_ZTS5Plain", HashCase::kName},
        {"unnamed tag with unique name", 0, "<unnamed-tag>", "_ZTSUt_", HashCase::kCrc},
        {"nested unnamed with unique name", 0, "Outer::__unnamed", "_ZTSN5OuterUt_E", HashCase::kCrc},
        {"unnamed tag without unique name", 0, "<unnamed-tag>", "", HashCase::kName},
        {"scoped with unique name", kCvPropScoped, "main::Local", "_ZTSZ4mainE5Local", HashCase::kUnique},
        {"scoped without unique name", kCvPropScoped, "main::Local", "", HashCase::kCrc},
        {"forward with unique name", kCvPropForwardRef, "Plain", "_ZTS5Plain", HashCase::kCrc},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (u16 kind : {LF_STRUCTURE, LF_UNION, LF_ENUM}) {
            TypeTable t;
            // A fresh table per kind means every record is 0x1000, so the three kinds are checked
            // in isolation.
            u32 type = kind == LF_UNION   ? t.union_(0, c.property, 0, 4, c.name, c.unique)
                       : kind == LF_ENUM ? t.enum_(0, c.property, 0x74, 0, c.name, c.unique)
                                         : t.structure(kind, 0, c.property, 0, 4, c.name, c.unique);
            TypeView v(t);
            const u8* record = tpi_record(&v.view, type);
            u32 expected = c.by == HashCase::kName     ? name_hash(c.name)
                           : c.by == HashCase::kUnique ? name_hash(c.unique)
                                                       : reference_crc(record, 2u + cv_record_length(record));
            EXPECT_EQ(pdb_tpi_record_hash(&v.view, type), expected) << std::hex << kind;
        }
    }
}

TEST(TpiLookup, EnumsAndMissingNamesAreNotForwardReferences) {
    TypeTable t;
    u32 list = t.fieldlist({sub_enumerate(0, "A")});
    u32 color = t.enum_(1, 0, 0x74, list, "Color");
    u32 forward = t.structure(LF_CLASS, 0, kCvPropForwardRef, 0, 0, "Nowhere");
    TypeView v(t);
    // An enum, a basic type, and an index past the three records (0x2000) are not forward
    // references and all answer 0.
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, color), 0u);
    // A forward reference with no definition of its name also answers 0.
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward), 0u);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, 0x74), 0u);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, 0x2000), 0u);
    EXPECT_EQ(cv_find_type_by_hash(&v.view, name_hash("Color")), color);
    // "Colour" has no record, so its hash finds nothing.
    EXPECT_EQ(cv_find_type_by_hash(&v.view, name_hash("Colour")), 0u);
}

TEST(TpiLookup, ScopedForwardReferenceResolvesByUniqueNameAndKind) {
    TypeTable t;
    // The forward reference carries the scoped property, so it must be matched by unique name and
    // by kind.
    u32 forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef | kCvPropScoped, 0, 0, "f::Local", "_ZTSZ1fE5Local");
    u32 list = t.fieldlist({sub_member(0x74, 0, "v")});
    // This union has the same unique name but is the wrong kind and must be skipped. The
    // "g::Local" definition after the structure differs only in its unique name.
    t.union_(1, kCvPropScoped, list, 4, "f::Local", "_ZTSZ1fE5Local"); // same unique name, other kind
    u32 definition = t.structure(LF_STRUCTURE, 1, kCvPropScoped, list, 4, "f::Local", "_ZTSZ1fE5Local");
    t.structure(LF_STRUCTURE, 1, kCvPropScoped, list, 4, "g::Local", "_ZTSZ1gE5Local");
    TypeView v(t);
    EXPECT_EQ(cv_resolve_forward_ref(&v.view, forward), definition);
    // 14 is the length of the unique name string. Scoped types are looked up by unique name, not
    // by "f::Local".
    EXPECT_EQ(cv_find_type_by_name(&v.view, "_ZTSZ1fE5Local", 14), definition);
}

// Three definitions of one name at 0x1005, 0x1009 and 0x100C share a bucket; an adjuster for
// 0x1005 makes it the bucket's last item, so the lookup meets it first.
TEST(TpiLookup, HashAdjusterMovesItsTypeToTheEndOfTheBucket) {
    TypeTable t;
    // Type 0x1000 + i gets size 4 + i, so the duplicates are 0x1005, 0x1009 and 0x100C and every
    // other record has a distinct name.
    for (int i = 0; i < 13; ++i) {
        bool duplicate = i == 5 || i == 9 || i == 12;
        t.structure(LF_STRUCTURE, 0, 0, 0, 4 + i, duplicate ? "Dup" : "Other" + std::to_string(i));
    }
    Arena arena;
    arena_init(&arena);
    TypeBytes records = t.bytes();
    TpiView view;
    ASSERT_EQ(tpi_index_records(&arena, records.data(), static_cast<u32>(records.size()), 13, &view), 0u);
    const u32 buckets = 16;
    u32 home = name_hash("Dup") % buckets;
    std::vector<u32> numbers;
    // The three "Dup" records go to `home`, and everything else goes to the next bucket modulo 16.
    // The home bucket then holds exactly the three duplicates.
    for (int i = 0; i < 13; ++i) numbers.push_back(i == 5 || i == 9 || i == 12 ? home : (home + 1) % buckets);
    ASSERT_EQ(tpi_build_buckets(&arena, &view, numbers.data(), buckets), 0u);
    // Before any adjuster, the lookup meets 0x100C first, the last of the three in type order.
    EXPECT_EQ(cv_find_type_by_hash(&view, name_hash("Dup")), 0x100Cu);

    // In this name buffer, offset 2 starts "Dup" and offset 6 starts "Other1". The adjuster pair
    // below uses offset 2.
    const char names[] = "\0\0Dup\0Other1";
    TypeBytes adjusters;
    put_u32(adjusters, 2); // size
    put_u32(adjusters, 4); // capacity
    // One word of present bits, 0x3, marks slots 0 and 1 as present. Both pairs that follow are
    // read.
    put_u32(adjusters, 1); // present words
    put_u32(adjusters, 0x3);
    put_u32(adjusters, 0); // deleted words
    put_u32(adjusters, 99); // a name offset past "/names": ignored
    put_u32(adjusters, 0x1009);
    put_u32(adjusters, 2); // the last pair fills the buffer exactly
    put_u32(adjusters, 0x1005);
    // The whole buffer is 9 words, 36 bytes: a 12-byte header, the 4-byte present word, the
    // deleted count, and two 8-byte pairs. The pair with offset 99 is dropped, and the pair (2,
    // 0x1005) applies.
    tpi_apply_hash_adjusters(&view, adjusters.data(), static_cast<u32>(adjusters.size()), names, sizeof(names));
    u64 bucket = view.buckets[home];
    ASSERT_EQ(tpi_bucket_size(bucket), 3u);
    const u32* items = view.items + tpi_bucket_start(bucket);
    // Given buckets built in type order, the expected order shows 0x1005 exchanging places with
    // the former last item 0x100C, while 0x1009 stays in the middle.
    EXPECT_EQ(items[0], 0x100Cu);
    EXPECT_EQ(items[1], 0x1009u);
    EXPECT_EQ(items[2], 0x1005u);
    EXPECT_EQ(cv_find_type_by_hash(&view, name_hash("Dup")), 0x1005u);

    // A buffer of 8 bytes or less, or one cut inside its bit vectors, changes nothing.
    tpi_apply_hash_adjusters(&view, adjusters.data(), 8, names, sizeof(names));
    // 14 bytes end inside the present-bit word, which would need 16, so this call must also leave
    // the bucket as it is.
    tpi_apply_hash_adjusters(&view, adjusters.data(), 14, names, sizeof(names));
    EXPECT_EQ(items[2], 0x1005u);
    arena_release(&arena);
}

// Builds a PDB whose TPI stream holds the table's records and whose stream 8 holds bucket numbers.
struct TpiPdbCase {
    const char* what;
    u16 hash_stream;
    u32 bucket_count;
    int hash_values_delta; // bytes added to the right length
    u32 hash_values_offset;
    bool expect_buckets;
};

TEST(TpiLoad, HashStreamProblemsLeaveTypesWithoutBuckets) {
    TypeTable t;
    u32 list = t.fieldlist({sub_member(0x74, 0, "x")});
    u32 definition = t.structure(LF_STRUCTURE, 1, 0, list, 4, "Loaded");
    const TpiPdbCase cases[] = {
        {"usable", 8, 64, 0, 0, true},
        {"no hash stream", 0xFFFF, 64, 0, 0, false},
        {"hash stream past the directory", 200, 64, 0, 0, false},
        {"one bucket number short", 8, 64, -4, 0, false},
        {"bucket count of 0", 8, 0, 0, 0, false},
        {"bucket count that does not fit", 8, 0xFFFFFFFFu, 0, 0, false},
        {"bucket numbers past the hash stream", 8, 64, 0, 0x10000, false},
    };
    for (const TpiPdbCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Four bytes per record is the length that exactly covers one bucket number per type. The
        // -4 case leaves the last type without one.
        u32 length = static_cast<u32>(4 * t.records.size() + c.hash_values_delta);
        TestPdb pdb;
        std::vector<Bytes> streams = pdb.streams();
        TypeBytes tpi = t.tpi_stream(c.hash_stream, c.bucket_count, length, 0, 0);
        streams[2] = Bytes(tpi.begin(), tpi.end());
        set_u32(streams[2], 32, c.hash_values_offset);
        Bytes hash;
        // A count of 0 or 0xFFFFFFFF would give no usable numbers, so 64 are written. Those cases
        // then fail on the header's count and not on an empty stream.
        for (u32 n : t.bucket_numbers(c.bucket_count && c.bucket_count < 1000 ? c.bucket_count : 64)) put_u32(hash, n);
        streams.resize(9);
        streams[8] = hash;
        LoadedPdb loaded;
        ASSERT_EQ(loaded.open_bytes(msf_build(streams, 4096), "tpi_hash"), 0u);
        // Every failure case still loads all records; only the buckets are dropped.
        EXPECT_EQ(loaded.types.count, static_cast<i32>(t.records.size()));
        EXPECT_EQ(loaded.types.bucket_count != 0, c.expect_buckets);
        EXPECT_EQ(cv_find_type_by_name(&loaded.types, "Loaded", 6), c.expect_buckets ? definition : 0u);
        EXPECT_EQ(cv_find_type_by_hash(&loaded.types, pdb_name_hash("Loaded", 6)), c.expect_buckets ? definition : 0u);
        // Without buckets, name and hash lookups answer 0, but indices still lead to records.
        EXPECT_EQ(cv_type_size(&loaded.types, definition), 4u); // indices resolve either way
    }
}

TEST(TpiLoad, DamagedHeadersAndRecordsGiveMalformedOrFewerTypes) {
    TypeTable t;
    t.structure(LF_STRUCTURE, 0, 0, 0, 4, "First");
    t.structure(LF_STRUCTURE, 0, 0, 0, 8, "Second");
    // `at` is a byte offset into the TPI stream, and `value` is written there as a u16 or a u32.
    // `result` is the expected return of `open_bytes`, and `count` is the number of types expected
    // when that is 0.
    struct Damage {
        const char* what;
        size_t at;
        u32 value;
        bool is_u16;
        u32 result;
        i32 count;
    } damages[] = {
        {"end index below the first", 12, 0xFFF, false, 13, 0},
        {"first index not 0x1000", 8, 0x2000, false, 13, 0},
        {"second record's length past the stream", 56 + 28, 0xFFF0, true, 0, 1},
        {"first record too short for its kind", 56, 1, true, 0, 0},
        {"far more types declared than bytes", 12, 0x7FFFFFFF, false, 0, 2},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        TestPdb pdb;
        std::vector<Bytes> streams = pdb.streams();
        TypeBytes tpi = t.tpi_stream(0xFFFF, 0, 0, 0, 0);
        // Records begin at byte 56. The first one takes 2 + 26 = 28 bytes, which puts the second
        // record's length at 56 + 28.
        ASSERT_EQ(cv_read_u16(tpi.data() + 56), 26u); // "First" record: the length the offsets above assume
        streams[2] = Bytes(tpi.begin(), tpi.end());
        if (d.is_u16) set_u16(streams[2], d.at, static_cast<u16>(d.value));
        else set_u32(streams[2], d.at, d.value);
        LoadedPdb loaded;
        EXPECT_EQ(loaded.open_bytes(msf_build(streams, 4096), "tpi_damage"), d.result);
        if (d.result == 0) {
            EXPECT_EQ(loaded.types.count, d.count);
            // The record just past the expected count must be absent, so damaged records are cut
            // off, not indexed.
            EXPECT_EQ(tpi_record(&loaded.types, 0x1000 + d.count), nullptr);
        }
    }
    TestPdb pdb;
    std::vector<Bytes> streams = pdb.streams();
    // 55 bytes is one short of the 56-byte header. The load fails with the same 13 as the bad
    // header indices.
    streams[2].resize(55);
    LoadedPdb loaded;
    EXPECT_EQ(loaded.open_bytes(msf_build(streams, 4096), "tpi_short"), 13u);
}

// The bucket numbers in the debuggees' hash streams were computed by the linker: every record
// must sit in the bucket of its own hash (user-defined types) or of its CRC (all others).
TEST(TpiRealPdb, EveryRecordSitsInTheBucketOfItsHash) {
    for (const char* name : {"types_zoo.pdb", "basic_cpp.pdb", "symbols_multi.pdb"}) {
        SCOPED_TRACE(name);
        LoadedPdb loaded;
        ASSERT_EQ(loaded.open_path(targets_dir() + "\\" + name), 0u);
        const TpiView& view = loaded.types;
        ASSERT_GT(view.bucket_count, 0u);
        std::map<u32, u32> bucket_of;
        for (u32 b = 0; b < view.bucket_count; ++b)
            for (u32 j = 0; j < tpi_bucket_size(view.buckets[b]); ++j)
                bucket_of[view.items[tpi_bucket_start(view.buckets[b]) + j]] = b;
        ASSERT_EQ(bucket_of.size(), static_cast<size_t>(view.count));
        int user_defined = 0;
        for (i32 i = 0; i < view.count; ++i) {
            u32 type = 0x1000 + i;
            const u8* record = tpi_record(&view, type);
            // Enums count as user-defined here alongside the records `cv_is_udt_record` accepts.
            // Both are checked against the record hash, and everything else is checked against the
            // plain CRC.
            bool udt = cv_is_udt_record(record) || cv_record_kind(record) == LF_ENUM;
            user_defined += udt;
            u32 hash = udt ? pdb_tpi_record_hash(&view, type) : cv_record_crc32(record);
            EXPECT_EQ(hash % view.bucket_count, bucket_of[type]) << std::hex << type;
        }
        // This guards against a stream where every record fell to the CRC branch, which would
        // leave the name-hash rule unchecked.
        EXPECT_GT(user_defined, 0);
    }
}

TEST(TpiRealPdb, EveryDefinitionIsFoundByItsNameAndForwardReferencesResolve) {
    LoadedPdb loaded;
    ASSERT_EQ(loaded.open_path(targets_dir() + "\\types_zoo.pdb"), 0u);
    const TpiView* view = &loaded.types;
    int definitions = 0, forwards = 0, unresolved = 0;
    for (i32 i = 0; i < view->count; ++i) {
        u32 type = 0x1000 + i;
        const u8* record = tpi_record(view, type);
        if (!cv_is_udt_record(record) && cv_record_kind(record) != LF_ENUM) continue;
        std::string name = cv_udt_name(record);
        // The property word is read at byte 6 of both aggregate and enum records.
        u16 property = cv_read_u16(record + 6);
        bool scoped = property & kCvPropScoped;
        std::string key = scoped ? cv_udt_unique_name(record) : name;
        if (cv_is_unnamed_tag(name.data(), name.size())) continue;
        u32 found = cv_find_type_by_name(view, key.data(), key.size());
        // A class that is never defined (Opaque) has only its forward reference, which no name finds.
        if (found == 0 && (property & kCvPropForwardRef)) {
            EXPECT_EQ(cv_resolve_forward_ref(view, type), 0u) << key;
            EXPECT_EQ(cv_type_size(view, type), 0u) << key;
            ++unresolved;
            continue;
        }
        ASSERT_NE(found, 0u) << key;
        EXPECT_STREQ(cv_udt_name(tpi_record(view, found)), name.c_str());
        if (property & kCvPropForwardRef) {
            ++forwards;
            EXPECT_EQ(cv_resolve_forward_ref(view, type), found) << key;
        } else {
            ++definitions;
            // A definition found by its own name must be itself, so no other record of the same
            // name comes later in the bucket.
            EXPECT_EQ(found, type) << key; // each name is defined once in the zoo
        }
    }
    EXPECT_GT(definitions, 20);
    EXPECT_GT(forwards, 10);
    // Exactly one type in this PDB has a forward reference and no definition.
    EXPECT_EQ(unresolved, 1);

    // Dog's own age hides Animal's, which the walk also reports, earlier and at a lower offset.
    const u8* dog = cv_get_class_record(view, cv_find_type_by_name(view, "Dog", 3));
    ASSERT_NE(dog, nullptr);
    u32 offset = 0;
    const u8* age = cv_find_member(view, dog, "age", 3, &offset);
    ASSERT_NE(age, nullptr);
    CvNthMember first = {0, 0, nullptr};
    cv_walk_fieldlist(view, cv_get_fieldlist(view, cv_read_u32(dog + 6)), 0, cv_nth_member_cb, &first);
    ASSERT_NE(first.member, nullptr);
    // Byte 10 of an `LF_MEMBER` is its name when the offset fits the two-byte numeric field. The
    // kind, attributes, type and offset take the first 10 bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(first.member + 10), "age"); // Animal's, first in walk order
    EXPECT_NE(first.member, age);
    // The member `cv_find_member` returned lies past byte 8, beyond the base's member.
    EXPECT_GT(offset, 8u);
}

} // namespace
