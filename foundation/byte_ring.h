#pragma once
// A byte ring: records reserved one after another in a fixed buffer, wrapping to its start. A record
// never straddles the end. The engine's event, command and text rings are byte rings.
#include "foundation/types.h"

struct ByteRing {
    u8* start;
    u8* read;  // unused by rings without a reader position (text rings)
    u8* write;
    u64 size;
    u64 reserved_total;  // bytes the write position has moved since the start, the skipped tails included
};

// Reserves n bytes at the write position, or at the start when they would reach the end; null when
// n is 0 or not below the ring's size.
u8* ring_reserve(ByteRing* ring, u64 n);
