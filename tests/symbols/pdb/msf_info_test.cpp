// The container, the information stream, "/names" and the string hash.
#include <gtest/gtest.h>
#include <string.h>

#include "pdb_builder.h"
#include "symbols/msf.h"
#include "symbols/pdb.h"

namespace {

// Each test or case takes a fresh arena, released when the scope ends, so allocations from one
// open never carry into the next.
struct ArenaScope {
    Arena arena;
    ArenaScope() { arena_init(&arena); }
    ~ArenaScope() { arena_release(&arena); }
};

// The bytes go to a temporary file named from the process id and tag, and the file stays on disk;
// the next call with the same tag writes over it.
u32 open_msf(const Bytes& bytes, MsfFile* out, Arena* arena, const char* tag) {
    std::string path = temp_pdb_path(tag);
    write_file(path, bytes);
    u32 r = msf_open(arena, path.c_str(), out);
    return r;
}

// Each case overwrites one superblock word of a valid file: 0 the magic, 32 the block size, 36 the
// free block map, 44 the directory size, 52 the block of the directory map. msf_build reserves
// blocks 1 and 2 for free block maps and writes 1, so 2 is accepted (0) while 0 and 3 give 13.
TEST(MsfContainer, SuperblockChecks) {
    Bytes good = TestPdb().build();
    struct Case {
        const char* what;
        size_t at;
        u32 value;
        u32 expected;
    } cases[] = {
        {"block size 512", 32, 512, 13},     {"block size 3000", 32, 3000, 13},
        {"block size 65536", 32, 65536, 13}, {"free block map 3", 36, 3, 13},
        {"free block map 0", 36, 0, 13},     {"free block map 2", 36, 2, 0},
        {"directory size 0", 44, 0, 13},     {"directory size past the file", 44, 0x7FFFFFF0u, 13},
        {"directory map block past the file", 52, 100000, 13},
        {"magic", 0, 0x7263694Eu, 13},       {"magic's 30th byte", 28, 0x00005344u ^ 0x100, 13},
    };
    for (const Case& c : cases) {
        ArenaScope a;
        // A fresh copy per case keeps every other field valid, so only the patched word can decide
        // the result.
        Bytes b = good;
        set_u32(b, c.at, c.value);
        MsfFile f;
        // Close follows every open here, whether it succeeded or not.
        EXPECT_EQ(open_msf(b, &f, &a.arena, "superblock"), c.expected) << c.what;
        msf_close(&f);
    }
}

TEST(MsfContainer, ShortAndMissingFiles) {
    ArenaScope a;
    MsfFile f;
    Bytes good = TestPdb().build();
    // A file cut to 127 bytes and an empty one both fail as malformed (13), while a path that does
    // not exist gives a different code (2).
    EXPECT_EQ(open_msf(Bytes(good.begin(), good.begin() + 127), &f, &a.arena, "short"), 13u);
    EXPECT_EQ(open_msf(Bytes(), &f, &a.arena, "empty"), 13u);
    EXPECT_EQ(msf_open(&a.arena, "Z:/no/such/folder/missing.pdb", &f), 2u);
}

TEST(MsfContainer, ReadsStreamsClippedToTheirEnd) {
    std::vector<Bytes> streams(4);
    // 10000 bytes over 1024-byte blocks: stream 1 takes blocks 3 to 12, and the byte at stream
    // offset k is k*7 cut to 8 bits, which the checks below recompute.
    for (u32 i = 0; i < 10000; i++) streams[1].push_back(static_cast<u8>(i * 7));
    streams[2] = {1, 2, 3};
    Bytes file = msf_build(streams, 1024);
    // Make stream 3 a nil stream: size 0xFFFFFFFF, no blocks.
    MsfLayout layout;
    ASSERT_TRUE(layout.parse(file));
    // Stream 3 was empty and so owned no block indices, so turning its size word into the nil
    // value shifts nothing else in the directory; word 0 is the stream count, hence 1 + 3.
    set_u32(file, layout.directory_position(1 + 3), 0xFFFFFFFFu);
    ArenaScope a;
    MsfFile f;
    ASSERT_EQ(open_msf(file, &f, &a.arena, "streams"), 0u);
    ASSERT_EQ(f.stream_count, 4u);
    EXPECT_EQ(f.block_size, 1024u);

    std::vector<u8> buffer(20000, 0xEE);
    // Across block boundaries, from an odd offset.
    ASSERT_EQ(msf_read_stream(&f, &f.streams[1], buffer.data(), 5000, 777), 0u);
    for (u32 i = 0; i < 5000; i++) ASSERT_EQ(buffer[i], static_cast<u8>((i + 777) * 7)) << i;
    // A count past the end reads the rest only.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    // Only 10 bytes remain after 9990, so buffer[9] holds stream byte 9999 and buffer[10] keeps
    // its fill byte.
    ASSERT_EQ(msf_read_stream(&f, &f.streams[1], buffer.data(), 20000, 9990), 0u);
    EXPECT_EQ(buffer[9], static_cast<u8>(9999 * 7));
    EXPECT_EQ(buffer[10], 0xEE);
    // At the end: nothing read, success.
    buffer[0] = 0xEE;
    // Offset 3 equals the stream size and 100 lies past it: both read nothing and still return
    // success.
    EXPECT_EQ(msf_read_stream(&f, &f.streams[2], buffer.data(), 4, 3), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(msf_read_stream(&f, &f.streams[2], buffer.data(), 4, 100), 0u);
    // A nil stream takes no blocks and reads nothing.
    EXPECT_EQ(f.streams[3].size, kMsfNilStreamSize);
    // The raw size keeps the nil marker while msf_stream_size reports 0.
    EXPECT_EQ(msf_stream_size(&f, 3), 0u);
    EXPECT_EQ(msf_read_stream(&f, &f.streams[3], buffer.data(), 4, 0), 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    // Index 4 equals the stream count, so no stream is returned.
    EXPECT_EQ(msf_stream(&f, 4), nullptr);
    msf_close(&f);
}

// Directory word 0 is the stream count, words 1 to count the stream sizes, and the block index
// lists follow; each case breaks one of these so the counts no longer fit the directory or the
// file, and every open must fail with 13.
TEST(MsfContainer, DirectoryCountsBoundedByTheDirectory) {
    Bytes good = TestPdb().build();
    MsfLayout layout;
    ASSERT_TRUE(layout.parse(good));
    struct Case {
        const char* what;
        u32 word;
        u32 value;
    } cases[] = {
        {"stream count past the directory", 0, 0x10000000u},
        {"stream count one more than the sizes", 0, static_cast<u32>(layout.stream_sizes.size() + 40)},
        {"stream size past the file", 1 + 3, 0x7FFFFFFFu},
        {"stream size that needs more block indices than the directory holds", 1 + 1, 0x00100000u},
        {"block index past the file", static_cast<u32>(1 + layout.stream_sizes.size()), 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        ArenaScope a;
        Bytes b = good;
        set_u32(b, layout.directory_position(c.word), c.value);
        MsfFile f;
        EXPECT_EQ(open_msf(b, &f, &a.arena, "directory"), 13u) << c.what;
        msf_close(&f);
    }
}

// The information stream's checks, through pdb_read_info_stream with a chosen RSDS record.
u32 info_result(const TestPdb& pdb, const u8* guid, u32* names_stream) {
    ArenaScope a;
    MsfFile f;
    // 999 marks a container that failed to open, a value none of the cases expects.
    if (open_msf(pdb.build(), &f, &a.arena, "info") != 0) return 999;
    RsdsRecord rsds = {};
    rsds.signature = 0x53445352u;
    memcpy(rsds.guid, guid, 16);
    rsds.age = 77;  // ages are not compared
    u32 r = pdb_read_info_stream(&a.arena, &rsds, &f, names_stream);
    msf_close(&f);
    return r;
}

// In this table the accepted versions run from 19990605 to 20140508; one past either end gives 14,
// while 19941610 gives 13. On success the /names stream index comes from the named stream map,
// where the builder stores 5.
TEST(PdbInfoStream, VersionWindowAndGuid) {
    struct Case {
        u32 version;
        u32 expected;
    } cases[] = {{20000404, 0}, {19990605, 0}, {20140508, 0}, {20140509, 14}, {19990604, 14}, {19941610, 13}};
    for (const Case& c : cases) {
        TestPdb pdb;
        pdb.info_version = c.version;
        u32 names = 0;
        EXPECT_EQ(info_result(pdb, pdb.guid, &names), c.expected) << c.version;
        if (c.expected == 0) EXPECT_EQ(names, 5u);
    }
    TestPdb pdb;
    u8 other[16];
    memcpy(other, pdb.guid, 16);
    // Flipping one bit of the last GUID byte is enough for a mismatch (15).
    other[15] ^= 1;
    u32 names = 0;
    EXPECT_EQ(info_result(pdb, other, &names), 15u);
}

// Each case damages one word of stream 1 and rebuilds the container: sizes and counts that run
// past the stream give 13, and a readable map that yields no /names entry gives 16.
TEST(PdbInfoStream, NamedStreamMapDamage) {
    TestPdb base;
    std::vector<Bytes> streams = base.streams();
    // Offsets in the test information stream: string buffer size at 28, the buffer at 32
    // ("/LinkInfo\0/names\0", 17 bytes), then H at 49, capacity, present count, word, deleted
    // count, then the entry {key, value}.
    struct Case {
        const char* what;
        size_t at;
        u32 value;
        u32 expected;
    } cases[] = {
        {"string buffer larger than the stream", 28, 0x10000, 13},
        {"empty string buffer", 28, 0, 16},
        {"no /names among the names", 42, 0x6D616E78u, 16},  // "/names" -> "xnam..."
        {"entry count past the stream", 49, 0x01000000u, 13},
        {"no entries", 49, 0, 16},
        {"present words past the stream", 57, 0x01000000u, 13},
        {"entry key is another name", 69, 0, 16},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> s = streams;
        // At 69 lies the entry's key, 10, the offset of "/names" after "/LinkInfo" and its null;
        // writing 0 points the entry at "/LinkInfo" instead.
        set_u32(s[1], c.at, c.value);
        ArenaScope a;
        MsfFile f;
        // Only stream contents changed, so the container itself must still open (0) before the
        // information stream is read.
        ASSERT_EQ(open_msf(msf_build(s, 4096), &f, &a.arena, "names-map"), 0u);
        RsdsRecord rsds = {};
        memcpy(rsds.guid, base.guid, 16);
        u32 names = 0;
        EXPECT_EQ(pdb_read_info_stream(&a.arena, &rsds, &f, &names), c.expected) << c.what;
        msf_close(&f);
        // pdb_open reports every information-stream failure as a mismatch.
        LoadedPdb loaded;
        std::string path = temp_pdb_path("names-map-open");
        write_file(path, msf_build(s, 4096));
        EXPECT_EQ(pdb_open(&loaded.arena, &rsds, path.c_str(), &loaded.tables, &loaded.types), c.expected ? 15u : 0u)
            << c.what;
    }
}

TEST(PdbNameHash, FoldsTailBytes) {
    // "abc": the u16 'ab' and the byte 'c' are XORed before the folding steps.
    u32 h = ('a' | ('b' << 8)) ^ 'c';
    // Setting 0x20 in every byte maps each ASCII capital onto its lowercase letter before the
    // shifts.
    h |= 0x20202020u;
    h ^= h >> 11;
    h ^= h >> 16;
    EXPECT_EQ(pdb_name_hash("abc", 3), h);
}

// lld's "/names" hash table places each string at pdb_name_hash mod the bucket count (probing
// upwards): every string of a real PDB must be found that way.
TEST(PdbNameHash, FindsEveryStringOfARealNamesTable) {
    // The /names stream has a 12-byte header with the string buffer size at 8; the strings start
    // at 12, then come the bucket count at 12 + size and the buckets after it.
    Bytes file = read_file(targets_dir() + "/symbols_multi.pdb");
    MsfLayout layout;
    ASSERT_TRUE(layout.parse(file));
    u32 names_stream = names_stream_of(layout, file);
    ASSERT_NE(names_stream, 0u);
    Bytes names = layout.stream(file, names_stream);
    u32 size = get_u32(names, 8);
    u32 buckets = get_u32(names, 12 + size);
    ASSERT_GT(buckets, 0u);
    u32 checked = 0;
    for (u32 offset = 1; offset < size; offset++) {
        // Only offsets where a string begins are checked: the byte before is a terminator and this
        // byte is not; offset 0, the empty string, is never tried.
        if (names[12 + offset - 1] != 0 || names[12 + offset] == 0) continue;
        const char* s = reinterpret_cast<const char*>(&names[12 + offset]);
        u32 slot = pdb_name_hash(s, static_cast<u32>(strlen(s))) % buckets;
        bool found = false;
        // Probing moves to the next bucket and wraps at the end, at most once round; an empty
        // bucket (0) ends the search, since offset 0 never holds a non-empty string.
        for (u32 probe = 0; probe < buckets && !found; probe++) {
            u32 value = get_u32(names, 12 + size + 4 + 4 * ((slot + probe) % buckets));
            if (value == offset) found = true;
            if (value == 0) break;
        }
        EXPECT_TRUE(found) << s;
        checked++;
    }
    // More than 5 strings checked shows a real, non-empty table was read.
    EXPECT_GT(checked, 5u);
}

}  // namespace
