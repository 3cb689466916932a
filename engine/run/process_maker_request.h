#pragma once
// What the debugger sends its process maker and what the maker answers. The maker is a small helper
// process that makes the launched programs: under Wine a process is made by forking the process that
// asks, which costs more the more memory that process has touched, and the window's process is large.
// The maker makes the program on the debug thread's own debug object, with the debugger as its parent,
// so the program is the debugger's as if it had made it itself.
#include <wchar.h>
#include <windows.h>

#include "foundation/types.h"

constexpr u32 kProcessMakerMagic = 0x514d504bu;              // "KPMQ"
constexpr u32 kProcessMakerMaxRequestBytes = 16u * 1024 * 1024; // a larger launch is made by the debugger itself

// The request's fixed part; the texts follow it in this order, each in UTF-16.
struct ProcessMakerRequestHeader {
    u32 magic;
    u32 size;               // the whole request in bytes, this header included
    u64 debug_object;       // the debug thread's debug object, as a handle of the maker's
    u32 executable_units;   // each text's UTF-16 units, its terminating NUL included
    u32 command_line_units; // 0: none
    u32 environment_units;  // NAME=VALUE strings, each with its NUL, then a final NUL
    u32 directory_units;    // 0: none
};

struct ProcessMakerReply {
    u32 error;      // 0, or the system's error of the refused CreateProcess
    u32 process_id; // the program made
};

// A checked request's parts, pointing into its bytes.
struct ProcessMakerRequestView {
    u64 debug_object;
    const wchar_t* executable;
    const wchar_t* command_line; // null: none
    const wchar_t* environment;
    const wchar_t* directory; // null: none
};

// Returns 0 when the header may start a request (magic, a size within the limit that holds the texts it
// counts), else 1; read before the texts are.
u32 process_maker_check_header(const ProcessMakerRequestHeader* header);
// Checks a whole request of `size` bytes (the header's checks, then every text terminated where its count
// says, with no NUL inside, and the environment a block of strings) and fills the view; returns 0 or 1.
u32 process_maker_check_request(const void* bytes, u64 size, ProcessMakerRequestView* out);
// The size in bytes of the request for these texts (a null command line or directory is none), or 0 when
// it would pass the limit.
u64 process_maker_request_size(const wchar_t* executable, const wchar_t* command_line, const wchar_t* environment,
                               const wchar_t* directory);
// Writes the request into `out` (process_maker_request_size bytes, 8-aligned); returns its size, 0 when over.
u64 process_maker_write_request(void* out, u64 debug_object, const wchar_t* executable, const wchar_t* command_line,
                                const wchar_t* environment, const wchar_t* directory);
// The units of an environment block, the final NUL included.
u64 process_maker_environment_units(const wchar_t* environment);
// Reads exactly `size` bytes from a pipe; returns false when it ends or fails first.
bool process_maker_read(HANDLE pipe, void* into, u64 size);
// Writes all `size` bytes to a pipe; returns false when it fails first.
bool process_maker_write(HANDLE pipe, const void* bytes, u64 size);
