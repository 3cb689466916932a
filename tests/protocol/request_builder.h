#pragma once
// Builds request messages field by field for the protocol tests, in a buffer with the spare bytes a
// connection's request buffer has behind it.
#include <string.h>

#include <string>
#include <vector>

#include "protocol/wire_cursor.h"

class Request {
public:
    explicit Request(u16 id) { u16_(id); }
    Request& u8_(u8 v) { return raw(&v, 1); }
    Request& u16_(u16 v) { return raw(&v, 2); }
    Request& u32_(u32 v) { return raw(&v, 4); }
    Request& u64_(u64 v) { return raw(&v, 8); }
    Request& str(const std::string& s) {
        u16_(static_cast<u16>(s.size()));
        return raw(s.data(), s.size());
    }
    Request& raw(const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
        return *this;
    }
    // The first n bytes only.
    Request& cut(size_t n) {
        bytes.resize(n);
        return *this;
    }
    u32 size() const { return static_cast<u32>(bytes.size()); }
    // A copy in a buffer of the message size plus the spare bytes, the spare filled with 0xEE.
    std::vector<u8> buffer() const {
        std::vector<u8> b(bytes);
        b.resize(bytes.size() + kProtoRequestSpare, 0xEE);
        return b;
    }
    std::vector<u8> bytes;
};
