/*
 * Builds PDB files byte by byte for the loader tests and reads them back. put_* append
 * little-endian words and set_* and get_u32 overwrite or read at a byte offset; SymbolWriter
 * appends CodeView symbol records and C13Writer a module's checksum and line subsections.
 * TestPdb::streams places modules built this way, with an information stream, empty type streams,
 * /names, global records and their hash, in a stream list, and msf_build packs any stream list
 * into an MSF container. MsfLayout parses such a file, built or real, so tests can fetch a stream
 * or find a directory word to patch. LoadedPdb and LazyLoadedPdb write bytes to a temporary file
 * and open it through the loader.
 */
#include "pdb_builder.h"

#include <stdio.h>

#include <algorithm>
#include <string.h>
#include <windows.h>

#include "symbols/codeview.h"
#include "symbols/global_index.h"
#include "symbols/global_symbols.h"
#include "symbols/pdb.h"

void put_u16(Bytes& b, u16 v) {
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}
void put_u32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<u8>(v >> (8 * i)));
}
void put_str(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
void pad4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}
// These copy through memcpy, so offsets need no alignment, but at plus the width must lie inside b
// since operator[] does no bounds check.
void set_u32(Bytes& b, size_t at, u32 v) { memcpy(&b[at], &v, 4); }
void set_u16(Bytes& b, size_t at, u16 v) { memcpy(&b[at], &v, 2); }
u32 get_u32(const Bytes& b, size_t at) {
    u32 v;
    memcpy(&v, &b[at], 4);
    return v;
}

// A record: u16 length, u16 kind, payload, padded to 4 bytes.
static size_t put_record(Bytes& out, u16 kind, const Bytes& payload) {
    size_t at = out.size();
    Bytes r;
    put_u16(r, 0);
    put_u16(r, kind);
    r.insert(r.end(), payload.begin(), payload.end());
    pad4(r);
    // The length word counts the bytes after itself, hence size minus 2: an S_END with no payload
    // is 4 bytes and stores 2.
    set_u16(r, 0, static_cast<u16>(r.size() - 2));
    out.insert(out.end(), r.begin(), r.end());
    return at;
}

// The payload is 35 bytes plus the name and its null, so an empty name gives 36 and a 40-byte
// record that needs no padding.
size_t SymbolWriter::proc(u16 kind, const std::string& name, u16 section, u32 offset, u32 length) {
    Bytes p;
    put_u32(p, 0);       // parent
    put_u32(p, 0);       // end, patched by end()
    put_u32(p, 0);       // next
    put_u32(p, length);
    put_u32(p, 0);       // debug start
    put_u32(p, length);  // debug end
    put_u32(p, 0x1000);  // type
    put_u32(p, offset);
    put_u16(p, section);
    p.push_back(0);      // flags
    put_str(p, name);
    // The record's start goes on open so end() can patch its end field, 8 bytes in, after the
    // 4-byte header and the parent.
    size_t at = put_record(bytes, kind, p);
    open.push_back(at);
    // Returns the record's offset in the module stream, where streams() puts a 4-byte signature
    // before the symbols; end fields hold offsets of the same kind.
    return 4 + at;
}

// Pushed onto open like a procedure, so the next end() closes the innermost block first; with its
// empty name the payload is 19 bytes and the record 24 after padding.
size_t SymbolWriter::block(u16 section, u32 offset, u32 length) {
    Bytes p;
    put_u32(p, 0);
    put_u32(p, 0);
    put_u32(p, length);
    put_u32(p, offset);
    put_u16(p, section);
    put_str(p, "");
    size_t at = put_record(bytes, S_BLOCK32, p);
    open.push_back(at);
    return 4 + at;
}

void SymbolWriter::end() {
    size_t at = put_record(bytes, S_END, Bytes());
    if (!open.empty()) {
        // Only the innermost open record is patched and popped; an end() with nothing open still
        // writes the S_END.
        set_u32(bytes, open.back() + 8, static_cast<u32>(4 + at));
        open.pop_back();
    }
}

void SymbolWriter::frameproc() { put_record(bytes, S_FRAMEPROC, Bytes(28, 0)); }

void SymbolWriter::local(const std::string& name, u32 type) {
    Bytes p;
    put_u32(p, type);
    put_u16(p, 0);
    put_str(p, name);
    put_record(bytes, S_LOCAL, p);
}

void SymbolWriter::defrange_fp(i32 offset) {
    Bytes p;
    put_u32(p, static_cast<u32>(offset));
    put_u32(p, 0);
    put_u16(p, 1);
    put_u16(p, 0x10);
    put_record(bytes, S_DEFRANGE_FRAMEPOINTER_REL, p);
}

void SymbolWriter::regrel(u16 reg, i32 offset, const std::string& name) {
    Bytes p;
    put_u32(p, static_cast<u32>(offset));
    put_u32(p, 0x74);
    put_u16(p, reg);
    put_str(p, name);
    put_record(bytes, S_REGREL32, p);
}

void SymbolWriter::data(u16 kind, const std::string& name, u16 section, u32 offset, u32 type) {
    Bytes p;
    put_u32(p, type);
    put_u32(p, offset);
    put_u16(p, section);
    put_str(p, name);
    put_record(bytes, kind, p);
}

void SymbolWriter::constant(const std::string& name, u32 type, u16 value) {
    Bytes p;
    put_u32(p, type);
    put_u16(p, value);
    put_str(p, name);
    put_record(bytes, S_CONSTANT, p);
}

void SymbolWriter::raw(u16 kind, const Bytes& payload) { put_record(bytes, kind, payload); }

// An entry holds the name offset, the checksum's byte count, the kind and the checksum, padded to
// 4 bytes; the return value, the entry's offset in the subsection, is what line blocks use as
// their file id. With 16-byte checksums each entry takes 24 bytes, so the second entry's id is 24.
u32 C13Writer::checksum_entry(Bytes& checksums, u32 name_offset, u8 kind, const Bytes& checksum) {
    u32 at = static_cast<u32>(checksums.size());
    put_u32(checksums, name_offset);
    checksums.push_back(static_cast<u8>(checksum.size()));
    checksums.push_back(kind);
    checksums.insert(checksums.end(), checksum.begin(), checksum.end());
    pad4(checksums);
    return at;
}

void C13Writer::subsection(u32 kind, const Bytes& data) {
    put_u32(bytes, kind);
    // The stored length is the unpadded data size; the padding after it keeps the next subsection
    // 4-aligned.
    put_u32(bytes, static_cast<u32>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    pad4(bytes);
}

void C13Writer::checksums(const Bytes& entries) { subsection(kDebugSubsectionFileChecksums, entries); }

void C13Writer::lines(u16 section, u32 offset, u32 code_size, const std::vector<FileBlock>& blocks) {
    Bytes d;
    put_u32(d, offset);
    put_u16(d, section);
    put_u16(d, 0);
    put_u32(d, code_size);
    for (const FileBlock& b : blocks) {
        put_u32(d, b.file_id);
        put_u32(d, static_cast<u32>(b.lines.size()));
        // A file block's size covers its 12-byte header and 8 bytes per line, e.g. 28 for two
        // lines.
        put_u32(d, static_cast<u32>(12 + 8 * b.lines.size()));
        for (const LineEntry& e : b.lines) {
            put_u32(d, e.offset);
            // Every line word has its top bit set, with the line number in the bits below.
            put_u32(d, e.line | 0x80000000u);
        }
    }
    subsection(kDebugSubsectionLines, d);
}

u32 TestPdb::name_offset(const std::string& s) {
    // Offsets start at 2 because streams() writes two zero bytes before the strings in /names, and
    // each earlier string takes its length plus its null. A string already present returns its
    // first offset and is not added again.
    u32 at = 2;
    for (const std::string& t : strings) {
        if (t == s) return at;
        at += static_cast<u32>(t.size()) + 1;
    }
    strings.push_back(s);
    return at;
}

std::vector<Bytes> TestPdb::streams() const {
    // Streams: 0 old directory, 1 info, 2 TPI, 3 DBI, 4 IPI, 5 /names, 6 symbol records,
    // 7 global hash, then one per module with a stream.
    std::vector<Bytes> s(8);
    Bytes& info = s[1];
    put_u32(info, info_version);
    put_u32(info, 0x12345678);
    put_u32(info, 1);
    info.insert(info.end(), guid, guid + 16);
    Bytes names_buffer;
    put_str(names_buffer, "/LinkInfo");
    // names_key is the offset of "/names" in the buffer, and the map entry below pairs it with
    // stream 5, where /names is placed.
    u32 names_key = static_cast<u32>(names_buffer.size());
    put_str(names_buffer, "/names");
    put_u32(info, static_cast<u32>(names_buffer.size()));
    info.insert(info.end(), names_buffer.begin(), names_buffer.end());
    // One entry in a table of capacity 2: one word of present bits with bit 0 set, no deleted
    // words, then the key and value pair.
    put_u32(info, 1);  // entries present
    put_u32(info, 2);  // capacity
    put_u32(info, 1);  // present words
    put_u32(info, 1);
    put_u32(info, 0);  // deleted words
    put_u32(info, names_key);
    put_u32(info, 5);
    put_u32(info, 0);
    put_u32(info, 20140508);

    // Streams 2 and 4 get the same 56-byte header with first and last type index both 0x1000, so
    // no type records follow, and 0xFFFF in both hash stream fields.
    for (int tpi : {2, 4}) {
        Bytes& t = s[tpi];
        put_u32(t, 20040203);
        put_u32(t, 56);
        put_u32(t, 0x1000);
        put_u32(t, 0x1000);
        put_u32(t, 0);
        put_u16(t, 0xFFFF);
        put_u16(t, 0xFFFF);
        put_u32(t, 4);
        put_u32(t, 0x3FFFF);
        for (int i = 0; i < 6; i++) put_u32(t, 0);
    }

    Bytes& names = s[5];
    put_u32(names, 0xEFFEEFFE);
    put_u32(names, 1);
    // The text begins with two zero bytes, so offsets 0 and 1 both read as an empty string.
    Bytes text(2, 0);
    for (const std::string& t : strings) put_str(text, t);
    put_u32(names, static_cast<u32>(text.size()));
    names.insert(names.end(), text.begin(), text.end());
    put_u32(names, names_buckets);
    // Every bucket is written as 0, so the table holds strings but no hash entries pointing at
    // them.
    for (u32 i = 0; i < names_buckets; i++) put_u32(names, 0);
    put_u32(names, static_cast<u32>(strings.size()));

    s[6] = global_records;
    Bytes& hash = s[7];
    put_u32(hash, 0xFFFFFFFF);
    put_u32(hash, 0xF12F091A);
    // Each record's bucket: the hash of its name (none: bucket 0) modulo the bucket count.
    std::vector<std::pair<u32, u32>> by_bucket;  // (bucket, offset), stably sorted by bucket
    for (u32 offset : global_offsets) {
        u32 bucket = 0;
        // The name is read only when a whole record header and the record's stated size fit in
        // global_records; an offset that fails this, or a record without a name, goes to bucket 0.
        if (offset < global_records.size() && global_records.size() - offset >= 4 &&
            cv_record_size(global_records.data() + offset) <= global_records.size() - offset) {
            const char* name = sym_global_record_name(global_records.data() + offset);
            if (name) bucket = pdb_name_hash(name, static_cast<u32>(strlen(name))) % kGlobalHashBuckets;
        }
        // With global_buckets off, every record sits in bucket 0 and no bitmap or start list is
        // written below.
        by_bucket.push_back({global_buckets ? bucket : 0, offset});
    }
    // The stable sort keeps the records of one bucket in the order of global_offsets.
    std::stable_sort(by_bucket.begin(), by_bucket.end(),
                     [](const std::pair<u32, u32>& a, const std::pair<u32, u32>& b) { return a.first < b.first; });
    Bytes buckets;
    if (global_buckets && !by_bucket.empty()) {
        // The bitmap has one bit per bucket plus one more, rounded up to whole 32-bit words.
        std::vector<u32> bitmap((kGlobalHashBuckets + 32) / 32, 0);
        std::vector<u32> starts;
        for (size_t i = 0; i < by_bucket.size(); i++) {
            u32 b = by_bucket[i].first;
            // Only the first record of each run of one bucket sets its bit and adds a start; for
            // buckets {3, 3, 9} bits 3 and 9 are set and the starts are 0 and 24.
            if (i > 0 && by_bucket[i - 1].first == b) continue;
            bitmap[b / 32] |= 1u << (b % 32);
            starts.push_back(static_cast<u32>(i * 12));  // in the writer's 12-byte units
        }
        for (u32 w : bitmap) put_u32(buckets, w);
        for (u32 s : starts) put_u32(buckets, s);
    }
    // Each hash record takes 8 bytes: the record's offset plus one, then 1.
    put_u32(hash, static_cast<u32>(8 * global_offsets.size()));
    put_u32(hash, static_cast<u32>(buckets.size()));
    for (const auto& [bucket, offset] : by_bucket) {
        put_u32(hash, offset + 1);
        put_u32(hash, 1);
    }
    hash.insert(hash.end(), buckets.begin(), buckets.end());

    Bytes module_info;
    for (const TestModule& m : modules) {
        u16 stream = 0xFFFF;
        u32 symbol_bytes = 0;
        // A module with a stream gets the next stream index, holding a signature word of 4, its
        // symbols, then its C13 bytes; the symbol byte count includes the signature. Without a
        // stream the index stays 0xFFFF and both sizes 0.
        if (m.has_stream) {
            stream = static_cast<u16>(s.size());
            Bytes ms;
            put_u32(ms, 4);
            ms.insert(ms.end(), m.symbols.begin(), m.symbols.end());
            ms.insert(ms.end(), m.c13.begin(), m.c13.end());
            s.push_back(ms);
            symbol_bytes = static_cast<u32>(4 + m.symbols.size());
        }
        // A 64-byte fixed part with the stream index at 34, the symbol bytes at 36, a C11 size of
        // 0 at 40 and the C13 size at 44; the module and object names follow, the object name
        // taking the module name when empty.
        Bytes r(64, 0);
        set_u16(r, 34, stream);
        set_u32(r, 36, symbol_bytes);
        set_u32(r, 40, 0);
        set_u32(r, 44, m.has_stream ? static_cast<u32>(m.c13.size()) : 0);
        put_str(r, m.name);
        put_str(r, m.object_name.empty() ? m.name : m.object_name);
        pad4(r);
        module_info.insert(module_info.end(), r.begin(), r.end());
    }
    Bytes& dbi = s[3];
    put_u32(dbi, 0xFFFFFFFF);
    put_u32(dbi, 19990903);
    put_u32(dbi, 1);
    put_u16(dbi, 7);  // global symbols
    put_u16(dbi, 0x8E00);
    put_u16(dbi, 0xFFFF);  // publics
    put_u16(dbi, 0);
    put_u16(dbi, 6);  // symbol records
    put_u16(dbi, 0);
    put_u32(dbi, static_cast<u32>(module_info.size()));
    // The contribution substream is 4 bytes: only the contribution_version word appended after the
    // module info.
    put_u32(dbi, 4);  // section contributions
    for (int i = 0; i < 3; i++) put_u32(dbi, 0);
    put_u32(dbi, 0);  // MFC
    put_u32(dbi, 0);
    put_u32(dbi, 0);
    put_u16(dbi, 0);
    // 0x8664 is the x64 machine type.
    put_u16(dbi, 0x8664);
    put_u32(dbi, 0);
    dbi.insert(dbi.end(), module_info.begin(), module_info.end());
    put_u32(dbi, contribution_version);
    // Keep the stream at least 128 bytes, as the reader requires, through the EC substream.
    if (dbi.size() < 128) {
        // With no modules the stream is the 64-byte header plus the 4-byte version word, so 60
        // zero bytes are added and their count goes into the EC substream size at offset 52.
        u32 ec = static_cast<u32>(128 - dbi.size());
        set_u32(dbi, 52, ec);
        dbi.insert(dbi.end(), ec, 0);
    }
    return s;
}

Bytes TestPdb::build(u32 block_size) const { return msf_build(streams(), block_size); }

Bytes msf_build(const std::vector<Bytes>& streams, u32 block_size) {
    // Block 0 superblock, 1 and 2 free block maps, then the streams, the directory and its map.
    u32 next = 3;
    std::vector<std::vector<u32>> blocks(streams.size());
    for (size_t i = 0; i < streams.size(); i++)
        for (size_t at = 0; at < streams[i].size(); at += block_size) blocks[i].push_back(next++);
    Bytes dir;
    put_u32(dir, static_cast<u32>(streams.size()));
    for (const Bytes& st : streams) put_u32(dir, static_cast<u32>(st.size()));
    for (const auto& list : blocks)
        for (u32 b : list) put_u32(dir, b);
    std::vector<u32> dir_blocks;
    for (size_t at = 0; at < dir.size(); at += block_size) dir_blocks.push_back(next++);
    // The map is a single block, so it can list at most block_size / 4 directory blocks.
    u32 map_block = next++;
    Bytes file(static_cast<size_t>(next) * block_size, 0);
    // Splitting the literal ends the \x1a escape, which would otherwise also take the hex digit
    // "D" after it; with its terminating null the literal fills the 32 bytes copied.
    const char magic[] = "Microsoft C/C++ MSF 7.00\r\n\x1a" "DS\0\0";
    memcpy(&file[0], magic, 32);
    set_u32(file, 32, block_size);
    // Free block map 1, the block count and the directory size follow the block size; offset 48
    // stays 0 and 52 names the map block.
    set_u32(file, 36, 1);
    set_u32(file, 40, next);
    set_u32(file, 44, static_cast<u32>(dir.size()));
    set_u32(file, 52, map_block);
    for (size_t i = 0; i < streams.size(); i++)
        for (size_t k = 0; k < blocks[i].size(); k++) {
            // The last block of a stream, as of the directory below, is filled only up to the
            // data's end; the rest stays zero.
            size_t n = std::min<size_t>(block_size, streams[i].size() - k * block_size);
            memcpy(&file[static_cast<size_t>(blocks[i][k]) * block_size], &streams[i][k * block_size], n);
        }
    for (size_t k = 0; k < dir_blocks.size(); k++) {
        size_t n = std::min<size_t>(block_size, dir.size() - k * block_size);
        memcpy(&file[static_cast<size_t>(dir_blocks[k]) * block_size], &dir[k * block_size], n);
        set_u32(file, static_cast<size_t>(map_block) * block_size + 4 * k, dir_blocks[k]);
    }
    return file;
}

bool MsfLayout::parse(const Bytes& file) {
    // Returns false only for files under 128 bytes; the reads after that take the layout as given.
    if (file.size() < 128) return false;
    block_size = get_u32(file, 32);
    directory_size = get_u32(file, 44);
    u32 n = (directory_size + block_size - 1) / block_size;
    size_t map = static_cast<size_t>(get_u32(file, 52)) * block_size;
    directory_blocks.clear();
    for (u32 i = 0; i < n; i++) directory_blocks.push_back(get_u32(file, map + 4 * i));
    Bytes dir;
    for (u32 b : directory_blocks)
        dir.insert(dir.end(), file.begin() + static_cast<size_t>(b) * block_size,
                   file.begin() + static_cast<size_t>(b + 1) * block_size);
    u32 count = get_u32(dir, 0);
    stream_sizes.assign(count, 0);
    stream_blocks.assign(count, {});
    size_t at = 4 + 4 * static_cast<size_t>(count);
    for (u32 i = 0; i < count; i++) {
        stream_sizes[i] = get_u32(dir, 4 + 4 * i);
        // A nil size owns no block indices, so the next stream's list starts right after this
        // one's.
        u32 size = stream_sizes[i] == 0xFFFFFFFFu ? 0 : stream_sizes[i];
        for (u32 k = 0; k < (size + block_size - 1) / block_size; k++, at += 4)
            stream_blocks[i].push_back(get_u32(dir, at));
    }
    return true;
}

size_t MsfLayout::stream_position(u32 stream, u32 offset) const {
    // At 1024-byte blocks, offset 5000 lies in the stream's block 4, 904 bytes in.
    return static_cast<size_t>(stream_blocks[stream][offset / block_size]) * block_size + offset % block_size;
}

// Word 0 is the stream count, word 1 + i holds stream i's size, and the block lists follow.
size_t MsfLayout::directory_position(u32 word) const {
    u32 offset = 4 * word;
    return static_cast<size_t>(directory_blocks[offset / block_size]) * block_size + offset % block_size;
}

Bytes MsfLayout::stream(const Bytes& file, u32 index) const {
    Bytes out;
    u32 size = stream_sizes[index] == 0xFFFFFFFFu ? 0 : stream_sizes[index];
    // Each byte is placed through stream_position, so the stream's blocks need not be contiguous
    // in the file.
    for (u32 at = 0; at < size; at++) out.push_back(file[stream_position(index, at)]);
    return out;
}

Bytes read_file(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    // An unreadable path gives empty bytes; the result is trimmed to what fread returned.
    if (!f) return out;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    out.resize(static_cast<size_t>(size));
    size_t got = fread(out.data(), 1, out.size(), f);
    out.resize(got);
    fclose(f);
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    // Nothing is written when the file can't be created.
    if (!f) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string temp_pdb_path(const std::string& tag) {
    char dir[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, dir);
    // The current directory serves when GetTempPathA returns 0; the name joins the process id and
    // the tag, so one tag used twice in a process names the same file.
    std::string base = n ? std::string(dir, n) : std::string(".\\");
    return base + "kestrune_pdb_" + std::to_string(GetCurrentProcessId()) + "_" + tag + ".pdb";
}

std::string targets_dir() { return KESTRUNE_TARGETS_DIR; }

u32 LoadedPdb::open_bytes(const Bytes& bytes, const std::string& tag) {
    std::string path = temp_pdb_path(tag);
    write_file(path, bytes);
    // The temporary file is deleted once pdb_open_any returns, and result keeps the code for later
    // checks.
    result = pdb_open_any(&arena, path.c_str(), &tables, &types);
    DeleteFileA(path.c_str());
    return result;
}

u32 LoadedPdb::open_path(const std::string& path) {
    result = pdb_open_any(&arena, path.c_str(), &tables, &types);
    return result;
}

LazyLoadedPdb::~LazyLoadedPdb() {
    // Closes only an open that succeeded, then deletes the temporary file that stayed in place
    // while the lazy PDB was open, and releases the arena that was passed to pdb_lazy_open last.
    if (result == 0) pdb_lazy_close(&pdb);
    if (!temporary.empty()) DeleteFileA(temporary.c_str());
    arena_release(&arena);
}

u32 LazyLoadedPdb::open_bytes(const Bytes& bytes, const std::string& tag) {
    temporary = temp_pdb_path(tag);
    write_file(temporary, bytes);
    return open_path(temporary);
}

u32 LazyLoadedPdb::open_path(const std::string& path) {
    result = pdb_lazy_open(&arena, nullptr, path.c_str(), &pdb);
    return result;
}

u32 names_stream_of(const MsfLayout& layout, const Bytes& file, u32* entry_value_offset) {
    Bytes info = layout.stream(file, 1);
    u32 strings_size = get_u32(info, 28);
    std::string buffer(reinterpret_cast<const char*>(&info[32]), strings_size);
    // The needle includes the terminator, so a name that merely starts with /names does not match;
    // its offset in the buffer is what map entries use as their key.
    size_t key = buffer.find(std::string("/names\0", 7));
    if (key == std::string::npos) return 0;
    size_t at = 32 + strings_size;
    u32 entries = get_u32(info, at);
    // Skips the entry count and capacity, then each bit vector as its word count and its words.
    at += 8;
    at += 4 + 4 * get_u32(info, at);  // present words
    at += 4 + 4 * get_u32(info, at);  // deleted words
    for (u32 i = 0; i < entries; i++)
        if (get_u32(info, at + 8 * i) == key) {
            // When asked, also reports where the stream index is stored, so a test can patch it.
            if (entry_value_offset) *entry_value_offset = static_cast<u32>(at + 8 * i + 4);
            return get_u32(info, at + 8 * i + 4);
        }
    return 0;
}

Bytes md5_bytes(u8 seed) {
    Bytes b(16);
    // 16 bytes counting up from seed, so distinct seeds give distinct first bytes and so distinct
    // checksums.
    for (int i = 0; i < 16; i++) b[i] = static_cast<u8>(seed + i);
    return b;
}

TestPdb one_function(const std::vector<LineEntry>& entries, u32 code_size) {
    TestPdb pdb;
    u32 name = pdb.name_offset("Z:\\src\\one.c");
    TestModule m;
    m.name = "one.obj";
    SymbolWriter s;
    s.proc(S_GPROC32, "one", 1, 0x100, code_size);
    s.end();
    m.symbols = s.bytes;
    C13Writer c;
    Bytes sums;
    u32 file = C13Writer::checksum_entry(sums, name, 1, md5_bytes(1));
    // Here the checksums come before the lines; file is 0, the only entry's offset.
    c.checksums(sums);
    c.lines(1, 0x100, code_size, {{file, entries}});
    m.c13 = c.bytes;
    pdb.modules.push_back(m);
    return pdb;
}
