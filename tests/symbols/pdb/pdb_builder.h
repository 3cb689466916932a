#pragma once
// Builds small PDB files for tests: an MSF container around hand-made streams (information
// stream, "/names", DBI with module records, module symbol streams with C13 line data, global
// symbols), and parses a real PDB's container so that tests can damage chosen bytes of it.
#include <string>
#include <vector>

#include "foundation/types.h"

typedef std::vector<u8> Bytes;

void put_u16(Bytes& b, u16 v);
void put_u32(Bytes& b, u32 v);
void put_str(Bytes& b, const std::string& s);  // with its NUL
void pad4(Bytes& b);
void set_u32(Bytes& b, size_t at, u32 v);
void set_u16(Bytes& b, size_t at, u16 v);
u32 get_u32(const Bytes& b, size_t at);

// Symbol records with the end fields of procedures and blocks patched when their S_END comes.
// Offsets are stream offsets: the module stream's 4-byte signature comes first.
struct SymbolWriter {
    Bytes bytes;
    std::vector<size_t> open;  // positions of open procedures and blocks
    size_t proc(u16 kind, const std::string& name, u16 section, u32 offset, u32 length);
    size_t block(u16 section, u32 offset, u32 length);
    void end();
    void frameproc();
    void local(const std::string& name, u32 type = 0x74);
    void defrange_fp(i32 offset);
    void regrel(u16 reg, i32 offset, const std::string& name);
    void data(u16 kind, const std::string& name, u16 section, u32 offset, u32 type = 0x74);
    void constant(const std::string& name, u32 type, u16 value);
    void raw(u16 kind, const Bytes& payload);
    size_t position() const { return 4 + bytes.size(); }
};

struct LineEntry {
    u32 offset;  // from the subsection's start
    u32 line;
};
struct FileBlock {
    u32 file_id;  // offset of the checksum entry
    std::vector<LineEntry> lines;
};

// C13 subsections of one module.
struct C13Writer {
    Bytes bytes;
    // Returns the entry's offset in the checksum subsection (the file id of line blocks).
    static u32 checksum_entry(Bytes& checksums, u32 name_offset, u8 kind, const Bytes& checksum);
    void checksums(const Bytes& entries);
    void lines(u16 section, u32 offset, u32 code_size, const std::vector<FileBlock>& blocks);
    void subsection(u32 kind, const Bytes& data);
};

struct TestModule {
    std::string name;
    std::string object_name;  // the name again when empty
    Bytes symbols;  // records only (the signature is added)
    Bytes c13;
    bool has_stream = true;
};

struct TestPdb {
    u8 guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    u32 info_version = 20000404;
    std::vector<std::string> strings;  // "/names" contents after the two empty strings
    std::vector<TestModule> modules;
    Bytes global_records;  // symbol record stream
    std::vector<u32> global_offsets;  // offsets of the global symbols in global_records
    // The hash stream's bucket table, as linkers write it (the hash records then go in bucket order,
    // the given order kept within a bucket); false leaves it out.
    bool global_buckets = true;
    u32 names_buckets = 8;
    u32 contribution_version = 0xF12EBA2Du;

    // The "/names" offset of a string (added when new).
    u32 name_offset(const std::string& s);
    // The MSF file.
    Bytes build(u32 block_size = 4096) const;
    // The streams before they are laid into the container.
    std::vector<Bytes> streams() const;
};

Bytes msf_build(const std::vector<Bytes>& streams, u32 block_size);

// 16 checksum bytes seed, seed + 1, ...
Bytes md5_bytes(u8 seed);
// One module with one file (Z:\src\one.c), a procedure "one" at 1:0x100 of code_size bytes and
// the given line entries.
TestPdb one_function(const std::vector<LineEntry>& entries, u32 code_size = 0x20);

// A small deterministic generator, so that a failure can be replayed by its seed.
struct SplitMix {
    u64 state;
    u64 next() {
        u64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    u32 below(u64 n) { return n ? static_cast<u32>(next() % n) : 0; }
};

// The container of a real PDB: where each stream's bytes and each directory word lie in the file.
struct MsfLayout {
    u32 block_size = 0;
    u32 directory_size = 0;
    std::vector<u32> directory_blocks;
    std::vector<u32> stream_sizes;
    std::vector<std::vector<u32>> stream_blocks;
    bool parse(const Bytes& file);
    size_t stream_position(u32 stream, u32 offset) const;
    size_t directory_position(u32 word) const;
    Bytes stream(const Bytes& file, u32 index) const;
};

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
// A path for a temporary file of this test program (in the system's temporary folder).
std::string temp_pdb_path(const std::string& tag);
// The folder of the debuggees (the build's targets folder, as a Windows path).
std::string targets_dir();

#include "foundation/arena.h"
#include "symbols/pdb.h"

// A loaded PDB for a test: its arena is released with it.
struct LoadedPdb {
    Arena arena;
    SymbolTables tables;
    TpiView types;
    u32 result;
    LoadedPdb() : tables(), types(), result(0) { arena_init(&arena); }
    ~LoadedPdb() { arena_release(&arena); }
    LoadedPdb(const LoadedPdb&) = delete;
    LoadedPdb& operator=(const LoadedPdb&) = delete;
    // Writes the bytes to a temporary file and opens it with pdb_open_any.
    u32 open_bytes(const Bytes& bytes, const std::string& tag);
    u32 open_path(const std::string& path);
};

#include "symbols/pdb_lazy.h"

// A PDB opened lazily for a test: closed, its temporary file deleted and its arena released with it.
struct LazyLoadedPdb {
    Arena arena;
    LazyPdb pdb;
    u32 result;
    std::string temporary;
    LazyLoadedPdb() : pdb(), result(~0u) { arena_init(&arena); }
    ~LazyLoadedPdb();
    LazyLoadedPdb(const LazyLoadedPdb&) = delete;
    LazyLoadedPdb& operator=(const LazyLoadedPdb&) = delete;
    // Writes the bytes to a temporary file (kept until the PDB is closed) and opens it with pdb_lazy_open.
    u32 open_bytes(const Bytes& bytes, const std::string& tag);
    u32 open_path(const std::string& path);
};

// The stream index of "/names" from a real PDB's information stream (0 when absent); the
// offset of that index in the information stream goes to *entry_value_offset when given.
u32 names_stream_of(const MsfLayout& layout, const Bytes& file, u32* entry_value_offset = nullptr);
