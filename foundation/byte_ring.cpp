#include "foundation/byte_ring.h"

u8* ring_reserve(ByteRing* ring, u64 n) {
    if (!ring->start || n == 0 || n >= ring->size) return nullptr;
    u8* at = ring->write;
    // A record never straddles the end: it goes to the start instead.
    if (static_cast<u64>(ring->write - ring->start) + n >= ring->size) {
        ring->reserved_total += ring->size - static_cast<u64>(ring->write - ring->start);
        at = ring->start;
    }
    ring->write = at + n;
    ring->reserved_total += n;
    return at;
}
