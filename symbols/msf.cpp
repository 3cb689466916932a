/*
 * Opens a block-based container file and maps its numbered streams so that later reads can fetch
 * any byte range of a stream. msf_open checks the 128-byte superblock, then read_directory follows
 * the superblock's map blocks to the directory blocks and feeds each directory word to
 * DirectoryParser, which allocates the stream and block-index arrays from the arena.
 * msf_read_stream then turns a stream offset into file positions through the stream's block list.
 * The file handle stays open in the MsfFile until msf_close.
 */
#include "symbols/msf.h"

#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/file_read.h"

namespace {

constexpr u32 kSuperblockSize = 128;
// 52 + 4 * 19 = 128, so every map-block index read at superblock offset 52 onward lies inside the
// superblock buffer.
constexpr u32 kMaxDirectoryMapBlocks = 19;
constexpr u32 kMaxBlockSize = 32768;
const char kMsfMagic[30] = {'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't', ' ', 'C', '/', 'C', '+', '+',
                            ' ', 'M', 'S', 'F', ' ', '7', '.', '0', '0', '\r', '\n', 0x1A, 'D', 'S', 0};

bool valid_block_size(u32 size) {
    return size == 1024 || size == 2048 || size == 4096 || size == 8192 || size == 16384 || size == 32768;
}

u64 blocks_for(u32 size, u32 block_size) {
    // A nil stream owns no blocks, so it takes no block indices from the directory.
    if (size == kMsfNilStreamSize) return 0;
    // Rounds up, computed in 64 bits so that a size near 4 GiB cannot wrap; for example, 5000
    // bytes in 4096-byte blocks takes 2 blocks.
    return (static_cast<u64>(size) + block_size - 1) / block_size;
}

// Takes the directory's words as they arrive. The directory tells its own layout (count, sizes,
// block lists); every count is bounded by the words the directory really holds, so a damaged size
// can neither make a huge allocation nor write past the block-index array.
struct DirectoryParser {
    Arena* arena;
    u32 block_size;
    u64 file_blocks;   // blocks the file really holds
    u64 total_words;   // whole u32 words in the directory
    u64 word_index;
    u32 stream_count;
    MsfStream* streams;
    u32* indices;
    u64 index_count;
    u64 index_filled;
    u32 result;

    // Word 0 is the stream count, words 1..stream_count are the sizes, and the words after them
    // are block indices. Any words beyond the indices that the sizes call for are ignored.
    bool take(u32 word) {
        u64 i = word_index++;
        if (i == 0) {
            // msf_open requires at least 4 directory bytes, so total_words is at least 1 and this
            // subtraction cannot wrap.
            if (word > total_words - 1) return fail(kResultMalformedPdb);
            stream_count = word;
            // At least one element is requested, so a count of zero is never asked of the arena.
            streams = arena_push<MsfStream>(arena, stream_count ? stream_count : 1);
            if (!streams) return fail(kResultOutOfMemory);
            // With no streams there are no sizes to wait for, so the index array is set up at
            // once.
            if (stream_count == 0) return start_indices();
            return true;
        }
        if (i <= stream_count) {
            streams[i - 1].size = word;
            if (i == stream_count) return start_indices();
            return true;
        }
        if (index_filled < index_count) {
            // A block index past the file's end would later send reads outside the file.
            if (word >= file_blocks) return fail(kResultMalformedPdb);
            indices[index_filled++] = word;
        }
        return true;
    }

    bool start_indices() {
        index_count = 0;
        for (u32 s = 0; s < stream_count; s++) index_count += blocks_for(streams[s].size, block_size);
        // The bound is the number of words left after the count and the sizes. The count check in
        // take keeps this subtraction from wrapping.
        if (index_count > total_words - 1 - stream_count) return fail(kResultMalformedPdb);
        indices = arena_push<u32>(arena, index_count ? index_count : 1);
        if (!indices) return fail(kResultOutOfMemory);
        u64 at = 0;
        for (u32 s = 0; s < stream_count; s++) {
            // Each stream's blocks are a slice of one shared array, laid out in stream order.
            streams[s].blocks = indices + at;
            at += blocks_for(streams[s].size, block_size);
        }
        return true;
    }

    // Either kind of shortfall means the directory ended early: not every size was read, or not
    // every block index.
    bool complete() const { return word_index > stream_count && index_filled == index_count; }

    bool fail(u32 code) {
        result = code;
        return false;
    }
};

u32 read_directory(Arena* arena, HANDLE file, u64 file_size, const u8* superblock, u32 block_size,
                   u32 directory_size, MsfFile* out) {
    // This counts a partial last block, so a file of 4097 bytes in 4096-byte blocks has 2 blocks.
    u64 file_blocks = (file_size + block_size - 1) / block_size;
    u64 directory_blocks = (static_cast<u64>(directory_size) + block_size - 1) / block_size;
    // The map holds one 4-byte index per directory block. For example, a 10000-byte directory in
    // 4096-byte blocks needs 3 indices and so 1 map block.
    u64 map_blocks = (directory_blocks * 4 + block_size - 1) / block_size;
    if (map_blocks > kMaxDirectoryMapBlocks) return kResultMalformedPdb;
    // A directory larger than the file is damage, not a reason to read.
    if (directory_blocks > file_blocks) return kResultMalformedPdb;

    DirectoryParser parser = {};
    parser.arena = arena;
    parser.block_size = block_size;
    parser.file_blocks = file_blocks;
    parser.total_words = directory_size / 4;

    // Both buffers live on the stack, 64 KiB together, sized for the largest allowed block.
    u8 map_buffer[kMaxBlockSize];
    u8 block_buffer[kMaxBlockSize];
    u64 remaining = directory_size;
    u64 directory_block = 0;
    for (u32 m = 0; m < map_blocks; m++) {
        u32 map_index;
        memcpy(&map_index, superblock + 52 + 4 * m, 4);
        if (map_index >= file_blocks) return kResultMalformedPdb;
        u32 got = 0;
        if (!file_read_some_at(file, static_cast<u64>(map_index) * block_size, map_buffer, block_size, &got) ||
            got != block_size)
            return kResultReadError;
        u32 per_map = block_size / 4;
        for (u32 k = 0; k < per_map && directory_block < directory_blocks; k++, directory_block++) {
            u32 block_index;
            memcpy(&block_index, map_buffer + 4 * k, 4);
            if (block_index >= file_blocks) return kResultMalformedPdb;
            // Only the last directory block can be partial, and only its first remaining bytes are
            // read.
            u32 want = static_cast<u32>(remaining < block_size ? remaining : block_size);
            if (!file_read_some_at(file, static_cast<u64>(block_index) * block_size, block_buffer, want, &got) ||
                got != want)
                return kResultReadError;
            remaining -= want;
            // Whole words only. Trailing bytes of a size that is not a multiple of 4 are skipped,
            // which matches total_words.
            for (u32 w = 0; w + 4 <= want; w += 4) {
                u32 word;
                memcpy(&word, block_buffer + w, 4);
                if (!parser.take(word)) return parser.result;
            }
        }
    }
    // The directory must have been fully described before the streams are published to out.
    if (!parser.complete()) return kResultMalformedPdb;
    out->block_size = block_size;
    out->streams = parser.streams;
    out->stream_count = parser.stream_count;
    return kResultOk;
}

}  // namespace

u32 msf_open(Arena* arena, const char* path, MsfFile* out) {
    // On every return, out is either fully filled or zeroed with an invalid handle, so msf_close
    // can be called in both cases.
    memset(out, 0, sizeof(*out));
    out->file = INVALID_HANDLE_VALUE;
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kResultReadError;

    u8 superblock[kSuperblockSize];
    u32 got = 0;
    u32 result = 0;
    LARGE_INTEGER size = {};
    if (!file_read_some_at(file, 0, superblock, kSuperblockSize, &got) || !GetFileSizeEx(file, &size)) {
        result = kResultReadError;
    } else if (got < kSuperblockSize) {
        result = kResultMalformedPdb;
    } else {
        u32 block_size, free_map, directory_size;
        memcpy(&block_size, superblock + 32, 4);
        memcpy(&free_map, superblock + 36, 4);
        memcpy(&directory_size, superblock + 44, 4);
        if (memcmp(superblock, kMsfMagic, 30) != 0 || !valid_block_size(block_size) ||
            (free_map != 1 && free_map != 2) || directory_size < 4) {
            result = kResultMalformedPdb;
        } else {
            result = read_directory(arena, file, static_cast<u64>(size.QuadPart), superblock, block_size,
                                    directory_size, out);
        }
    }
    if (result != 0) {
        CloseHandle(file);
        memset(out, 0, sizeof(*out));
        out->file = INVALID_HANDLE_VALUE;
        return result;
    }
    out->file = file;
    return kResultOk;
}

u32 msf_read_stream(MsfFile* file, MsfStream* stream, void* buffer, i32 count, u32 offset) {
    // A null or nil stream reads as empty: it succeeds and leaves the buffer untouched.
    if (!stream || stream->size == kMsfNilStreamSize) return kResultOk;
    i64 available = static_cast<i64>(stream->size) - static_cast<i64>(offset);
    // The request is clipped to the stream's end. A negative count, or an offset at or past the
    // end, reads nothing and still returns 0.
    i64 want = count < available ? count : available;
    if (want <= 0) return kResultOk;
    if (file->file == INVALID_HANDLE_VALUE || !file->file) return kResultReadError;

    u32 block_size = file->block_size;
    u8* out = static_cast<u8*>(buffer);
    u64 block = offset / block_size;
    u32 within = offset % block_size;
    while (want > 0) {
        // One read for a run of consecutive blocks.
        u64 run_bytes = block_size - within;
        u64 next = block + 1;
        // The next block is read only while more bytes are wanted. Since want never exceeds the
        // stream's end, next stays inside the stream's block list.
        while (static_cast<i64>(run_bytes) < want && stream->blocks[next] == stream->blocks[next - 1] + 1) {
            run_bytes += block_size;
            next++;
        }
        // For example, 4096-byte blocks at file blocks 7, 8, 9 with within = 100 and want = 9000
        // give run_bytes 4096, 8192, 12288. The chunk is then 9000, read at 7 * 4096 + 100.
        u32 chunk = static_cast<u32>(static_cast<i64>(run_bytes) < want ? run_bytes : want);
        u64 position = static_cast<u64>(stream->blocks[block]) * block_size + within;
        u32 got = 0;
        if (!file_read_some_at(file->file, position, out, chunk, &got) || got != chunk) return kResultReadError;
        out += chunk;
        want -= chunk;
        block = next;
        within = 0;
    }
    return kResultOk;
}

void msf_close(MsfFile* file) {
    // Closing twice is harmless, because the handle is reset to invalid after the first close.
    if (file->file && file->file != INVALID_HANDLE_VALUE) CloseHandle(file->file);
    file->file = INVALID_HANDLE_VALUE;
}

u32 msf_stream_size(const MsfFile* file, u32 index) {
    if (index >= file->stream_count) return 0;
    u32 size = file->streams[index].size;
    return size == kMsfNilStreamSize ? 0 : size;
}

MsfStream* msf_stream(MsfFile* file, u32 index) {
    return index < file->stream_count ? &file->streams[index] : nullptr;
}
