#pragma once
// The callbacks behind the engine's two memory views: the run's process, read, queried and written
// from whichever thread asks; user is the EngineState.
#include "foundation/types.h"

// True when the whole range was read; out_count gets the bytes read.
bool memview_read_process_memory(u64 address, void* buffer, u64 size, u64* out_count, void* user);
// 1 with bit 0 of out_flags set for memory allocated executable, 0 when the region cannot be queried.
int memview_query_region(u64 address, u32* out_flags, void* user);
// True when the whole range was written; out_count gets the bytes written. A range that touches
// read-only data, inaccessible, guard or uncommitted pages is refused (false), as Windows refuses it.
bool memview_write_process_memory(u64 address, const void* data, u64 size, u64* out_count, void* user);
// Puts back the program's bytes that the engine's breakpoints keep, where their 0xCC stands in bytes.
void memview_show_program_bytes(u64 address, u8* bytes, u64 size, void* user);
