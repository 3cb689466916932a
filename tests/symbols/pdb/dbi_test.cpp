// The DBI stream's module list and its version checks.
#include <gtest/gtest.h>

#include "pdb_builder.h"
#include "symbols/pdb_dbi.h"

namespace {

// Writes the built bytes to a temporary path and opens them as an MSF, so the DBI readers run on a
// real file; the destructor closes the file before releasing the arena it was opened with.
struct OpenedMsf {
    Arena arena;
    MsfFile file = {};
    std::string path;
    explicit OpenedMsf(const Bytes& bytes) : path(temp_pdb_path("dbi")) {
        arena_init(&arena);
        write_file(path, bytes);
        msf_open(&arena, path.c_str(), &file);
    }
    ~OpenedMsf() {
        msf_close(&file);
        arena_release(&arena);
    }
};

TEST(DbiModules, RecordsArePaddedToFourBytes) {
    TestPdb pdb;
    TestModule a;
    a.name = "abc";
    a.object_name = "abcde";  // 64 + 4 + 6 = 74 bytes, padded to 76
    // With no streams, only the DBI's module records are built and read.
    a.has_stream = false;
    TestModule b;
    b.name = "second";
    b.has_stream = false;
    pdb.modules = {a, b};
    OpenedMsf msf(pdb.build());
    DbiHeader header;
    ASSERT_EQ(pdb_read_dbi_header(&msf.file, &header), 0u);
    const u8** modules = nullptr;
    u32 count = 0;
    ASSERT_EQ(pdb_read_dbi(&msf.arena, &msf.file, &header, &modules, &count), 0u);
    ASSERT_EQ(count, 2u);
    // The second record must start at the first's padded end: reading "second" at kModuleName from
    // there shows that the padding was skipped.
    EXPECT_EQ(modules[1] - modules[0], 76);
    EXPECT_STREQ(reinterpret_cast<const char*>(modules[1] + kModuleName), "second");
}

// Two contribution versions are accepted (0); a neighbouring value and zero are rejected with 14.
TEST(DbiModules, SectionContributionVersions) {
    struct Case {
        u32 version;
        u32 expected;
    } cases[] = {{0xF12EBA2Du, 0}, {0xF13151E4u, 0}, {0xF12EBA2Cu, 14}, {0, 14}};
    for (const Case& c : cases) {
        TestPdb pdb;
        TestModule m;
        m.name = "m.obj";
        pdb.modules.push_back(m);
        pdb.contribution_version = c.version;
        OpenedMsf msf(pdb.build());
        DbiHeader header;
        ASSERT_EQ(pdb_read_dbi_header(&msf.file, &header), 0u);
        const u8** modules = nullptr;
        u32 count = 0;
        EXPECT_EQ(pdb_read_dbi(&msf.arena, &msf.file, &header, &modules, &count), c.expected) << std::hex << c.version;
        // pdb_open fails with the same code.
        LoadedPdb loaded;
        EXPECT_EQ(loaded.open_bytes(pdb.build(), "dbi-open"), c.expected);
    }
}

// A PDB built with no modules still opens, with empty range and line tables.
TEST(DbiModules, NoModulesIsNotAnError) {
    TestPdb pdb;
    LoadedPdb loaded;
    ASSERT_EQ(loaded.open_bytes(pdb.build(), "no-modules"), 0u);
    EXPECT_EQ(loaded.tables.procedure_range_count, 0u);
    EXPECT_EQ(loaded.tables.line_count, 0u);
}

}  // namespace
