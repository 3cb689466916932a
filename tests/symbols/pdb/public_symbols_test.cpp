// The publics reader: on a real debuggee PDB (every procedure of the program has its public at the
// same place), the nearest-public lookup at the edges of sections and of runs of publics, and a
// table of damaged publics streams and symbol records, each giving 13 and an empty table, never a
// crash; then a seeded run of random damage.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "foundation/result_codes.h"
#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/pdb_dbi.h"
#include "symbols/public_symbols.h"

namespace {

struct PublicsRead {
    Arena arena;
    PublicSymbolTable table = {};
    u32 result = kResultOtherFailure;
    PublicsRead() { arena_init(&arena); }
    ~PublicsRead() { arena_release(&arena); }
    PublicsRead(const PublicsRead&) = delete;
    PublicsRead& operator=(const PublicsRead&) = delete;

    // Writes the file and reads its publics through the DBI header's stream indices (or the given ones).
    void read(const Bytes& file, const std::string& tag, u32 public_stream = 0xFFFFFFFFu) {
        std::string path = temp_pdb_path(tag);
        write_file(path, file);
        MsfFile msf = {};
        result = msf_open(&arena, path.c_str(), &msf);
        if (result) return;
        DbiHeader dbi = {};
        result = pdb_read_dbi_header(&msf, &dbi);
        if (result == 0)
            result = pdb_read_public_symbols(&arena, &msf, public_stream == 0xFFFFFFFFu ? dbi.public_symbol_stream : public_stream,
                                             dbi.symbol_record_stream, &table);
        msf_close(&msf);
        DeleteFileA(path.c_str());
    }
};

class Publics : public ::testing::Test {
protected:
    Bytes original;
    MsfLayout layout;
    DbiHeader dbi = {};
    Bytes publics;   // the publics stream
    Bytes records;   // the symbol record stream
    u32 map_start = 0;  // the address map's offset in the publics stream
    u32 map_count = 0;

    void SetUp() override {
        original = read_file(targets_dir() + "/symbols_multi.pdb");
        ASSERT_TRUE(layout.parse(original));
        Bytes d = layout.stream(original, 3);
        ASSERT_GE(d.size(), sizeof(dbi));
        memcpy(&dbi, d.data(), sizeof(dbi));
        publics = layout.stream(original, dbi.public_symbol_stream);
        records = layout.stream(original, dbi.symbol_record_stream);
        ASSERT_GE(publics.size(), kPublicsHeaderSize);
        map_start = kPublicsHeaderSize + get_u32(publics, 0);
        map_count = get_u32(publics, 4) / 4;
        ASSERT_GT(map_count, 10u);
    }
    size_t at_public(u32 offset) { return layout.stream_position(dbi.public_symbol_stream, offset); }
    size_t at_record(u32 offset) { return layout.stream_position(dbi.symbol_record_stream, offset); }
    u32 map_entry(u32 i) { return get_u32(publics, map_start + 4 * i); }
};

TEST_F(Publics, EveryProcedureHasItsPublicAtItsPlace) {
    PublicsRead read;
    read.read(original, "publics-whole");
    ASSERT_EQ(read.result, 0u);
    ASSERT_EQ(read.table.count, map_count);
    // In place order, each record where the map says.
    for (u32 i = 0; i < read.table.count; i++) {
        const PublicSymbol& p = read.table.entries[i];
        EXPECT_EQ(p.record_offset, map_entry(i));
        if (i > 0) {
            const PublicSymbol& q = read.table.entries[i - 1];
            EXPECT_TRUE(q.section < p.section || (q.section == p.section && q.offset <= p.offset)) << p.name;
        }
    }
    // The module streams' global procedures, read by the other half of the reader, are publics at
    // the same places: the nearest public of a procedure's first and last byte is that procedure.
    LoadedPdb pdb;
    ASSERT_EQ(pdb.open_path(targets_dir() + "/symbols_multi.pdb"), 0u);
    u32 checked = 0;
    for (u32 i = 0; i < pdb.tables.procedure_range_count; i++) {
        const ProcedureRange& r = pdb.tables.procedure_ranges[i];
        if (cv_record_kind(r.procedure->record) != S_GPROC32 || r.end <= r.start) continue;
        const char* name = sym_proc_name(r.procedure);
        for (u32 where : {r.start, r.end - 1}) {
            const PublicSymbol* p = publics_find_nearest(&read.table, {r.section, where});
            ASSERT_NE(p, nullptr) << name;
            EXPECT_EQ(p->offset, r.start) << name;
            EXPECT_EQ(p->section, r.section) << name;
        }
        checked++;
    }
    EXPECT_GT(checked, 5u);
}

TEST(PublicsLookup, NearestAtOrBelowWithinTheSection) {
    PublicSymbol entries[] = {
        {1, 0x10, 2, 100, "first"}, {1, 0x10, 0, 140, "first_alias"}, {1, 0x40, 2, 180, "second"},
        {2, 0x0, 0, 220, "data"},   {4, 0x8, 2, 260, "last"},
    };
    PublicSymbolTable table = {entries, 5};
    struct Case {
        SectionOffset place;
        const char* expected;  // null: none
    };
    const Case cases[] = {
        {{1, 0x0}, nullptr},          // below the section's first public
        {{1, 0xF}, nullptr},
        {{1, 0x10}, "first"},         // two publics at one place: the first listed
        {{1, 0x3F}, "first"},
        {{1, 0x40}, "second"},
        {{1, 0xFFFFFFFF}, "second"},  // far past the last public of its section
        {{2, 0x0}, "data"},
        {{3, 0x5}, nullptr},          // a section without publics: section 2's is not taken
        {{4, 0x7}, nullptr},
        {{4, 0x8}, "last"},
        {{5, 0x0}, nullptr},
        {{0, 0x10}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.place.section) + ":" + std::to_string(c.place.offset));
        const PublicSymbol* p = publics_find_nearest(&table, c.place);
        if (!c.expected) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->name, c.expected);
        }
    }
    PublicSymbolTable empty = {nullptr, 0};
    EXPECT_EQ(publics_find_nearest(&empty, {1, 0x10}), nullptr);
}

TEST_F(Publics, DamagedStreamsGiveAnErrorAndNoTable) {
    u32 first = map_entry(0);
    struct Case {
        const char* name;
        size_t position;  // in the file
        u32 value;
        u8 width;         // 2 or 4 bytes
    };
    const Case cases[] = {
        {"hash size past the stream", at_public(0), 0xFFFFFFF0u, 4},
        {"address map past the stream", at_public(4), static_cast<u32>(publics.size()), 4},
        {"address map size not a multiple of 4", at_public(4), map_count * 4 - 1, 4},
        {"map entry past the records", at_public(map_start), static_cast<u32>(records.size()), 4},
        {"map entry in the last 3 bytes", at_public(map_start), static_cast<u32>(records.size()) - 3, 4},
        {"map entry far outside", at_public(map_start + 4 * (map_count - 1)), 0xFFFFFFFCu, 4},
        {"map entry on another record kind", at_record(first + 2), S_GDATA32, 2},
        {"record longer than the stream", at_record(first), 0xFFFF, 2},
        {"record too short for its fields", at_record(first), 10, 2},
        {"record without a name's NUL", at_record(first), 14, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = original;
        if (c.width == 2) set_u16(damaged, c.position, static_cast<u16>(c.value));
        else set_u32(damaged, c.position, c.value);
        PublicsRead read;
        read.read(damaged, "publics-damaged");
        EXPECT_EQ(read.result, kResultMalformedPdb);
        EXPECT_EQ(read.table.count, 0u);
        EXPECT_EQ(read.table.entries, nullptr);
    }

    // A publics stream shorter than its header, and a stream index past the directory.
    PublicsRead short_stream;
    Bytes shortened = original;
    set_u32(shortened, layout.directory_position(1 + dbi.public_symbol_stream), kPublicsHeaderSize - 1);
    short_stream.read(shortened, "publics-short");
    EXPECT_EQ(short_stream.result, kResultMalformedPdb);
    EXPECT_EQ(short_stream.table.count, 0u);
    PublicsRead no_stream;
    no_stream.read(original, "publics-none", 0xFFFF);
    EXPECT_EQ(no_stream.result, kResultMalformedPdb);
}

TEST_F(Publics, RandomDamageNeverCrashes) {
    // Byte flips in the publics stream and in the records its map names; whatever reads must be
    // a well-formed table whose lookups answer.
    std::mt19937 random(20261213);
    u32 read_ok = 0;
    for (int round = 0; round < 300; round++) {
        Bytes damaged = original;
        int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; f++) {
            bool in_map = random() % 2;
            size_t position = in_map ? at_public(static_cast<u32>(random() % publics.size()))
                                     : at_record(map_entry(random() % map_count) + static_cast<u32>(random() % 24));
            damaged[position] = static_cast<u8>(random());
        }
        PublicsRead read;
        read.read(damaged, "publics-random");
        ASSERT_TRUE(read.result == 0 || read.result == kResultMalformedPdb) << read.result;
        if (read.result != 0) continue;
        read_ok++;
        for (u32 i = 0; i < read.table.count; i++) {
            const PublicSymbol& p = read.table.entries[i];
            ASSERT_NE(p.name, nullptr);
            const PublicSymbol* q = publics_find_nearest(&read.table, {p.section, p.offset});
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->offset, p.offset);
        }
    }
    EXPECT_GT(read_ok, 0u);
}

}  // namespace
