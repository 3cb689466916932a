// The bounded pieces of which session files are written and read.
#include <stdlib.h>
#include <string.h>

#include "session/files/session_file.h"
#include "session/model/session_text.h"

bool SessionWriteBytes(SessionImage* image, const void* bytes, u64 size) {
    if (image->failed) return false;
    // Comparing with the free room rather than adding size to image->size cannot wrap. Growth
    // doubles from 4096 (or the current capacity) until the room fits: writing 5000 bytes into an
    // empty image gives 8192. The 2^40 ceiling also keeps the doubling from overflowing.
    if (size > image->capacity - image->size) {
        u64 capacity = image->capacity ? image->capacity : 4096;
        while (capacity - image->size < size) {
            if (capacity > (1ull << 40)) {
                image->failed = 1;
                return false;
            }
            capacity *= 2;
        }
        u8* grown = static_cast<u8*>(realloc(image->data, capacity));
        if (!grown) {
            image->failed = 1;
            return false;
        }
        image->data = grown;
        image->capacity = capacity;
    }
    // A zero size skips the copy, so an empty or null text is never handed to memcpy.
    if (size) memcpy(image->data + image->size, bytes, size);
    image->size += size;
    return true;
}

bool SessionWriteU8(SessionImage* image, u8 value) { return SessionWriteBytes(image, &value, 1); }

// Little-endian, as the target machine is.
bool SessionWriteU32(SessionImage* image, u32 value) { return SessionWriteBytes(image, &value, 4); }

bool SessionWriteU64(SessionImage* image, u64 value) { return SessionWriteBytes(image, &value, 8); }

static bool WriteLengthAndBytes(SessionImage* image, const char* text, u64 length) {
    // A length the u32 field cannot hold fails the image instead of writing a wrapped length.
    if (length > 0xFFFFFFFFu) {
        image->failed = 1;
        return false;
    }
    return SessionWriteU32(image, static_cast<u32>(length)) && SessionWriteBytes(image, text, length);
}

bool SessionWriteString(SessionImage* image, const char* text) {
    return WriteLengthAndBytes(image, text, text ? strlen(text) : 0);
}

bool SessionWriteFieldString(SessionImage* image, const char* field, u64 max) {
    // strnlen stops at max, so a field filled to its end without a NUL writes exactly max bytes.
    return WriteLengthAndBytes(image, field, strnlen(field, max));
}

void SessionImageFree(SessionImage* image) {
    // Zeroing the image lets it be reused as an empty one, and a second call frees only null.
    free(image->data);
    *image = SessionImage{};
}

// Takes size bytes; false (for good) when fewer are left.
static const u8* Take(SessionReader* reader, u64 size) {
    // The bound is checked against the bytes left, so a huge size cannot wrap the offset; once
    // failed, every later Take returns null too.
    if (reader->failed || size > reader->size - reader->offset) {
        reader->failed = 1;
        return nullptr;
    }
    const u8* at = reader->data + reader->offset;
    reader->offset += size;
    return at;
}

bool SessionReadU8(SessionReader* reader, u8* out) {
    const u8* at = Take(reader, 1);
    *out = at ? *at : 0;
    return at != nullptr;
}

bool SessionReadU32(SessionReader* reader, u32* out) {
    const u8* at = Take(reader, 4);
    *out = 0;
    if (at) memcpy(out, at, 4);
    return at != nullptr;
}

bool SessionReadU64(SessionReader* reader, u64* out) {
    const u8* at = Take(reader, 8);
    *out = 0;
    if (at) memcpy(out, at, 8);
    return at != nullptr;
}

bool SessionReadStringView(SessionReader* reader, const char** out_text, u32* out_length) {
    u32 length = 0;
    // A failed length read skips Take, since the reader has already failed. The text points into
    // the reader's data and stays valid only while that buffer does.
    const u8* at = SessionReadU32(reader, &length) ? Take(reader, length) : nullptr;
    *out_text = reinterpret_cast<const char*>(at);
    *out_length = at ? length : 0;
    return at != nullptr;
}

