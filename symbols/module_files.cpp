// The files behind a module record: the image's own path and the PDB that its CodeView record
// names (or the PDB beside the image when the named one does not exist).
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"
#include "symbols/module_record.h"
#include "symbols/msf.h"
#include "symbols/pe_image.h"

namespace {

constexpr u32 kImagePathBufferSize = 1024;
// Enough for the container and information stream of a probed PDB; more comes from the system.
constexpr u32 kPdbProbeBufferSize = 32 * 1024;

// The sibling app.pdb of app.exe replaces a named PDB that does not exist, when its GUID matches.
void probe_sibling_pdb(const ModuleRecord* module, const RsdsRecord* rsds, char* path) {
    if (!module->image_path) return;
    u64 length = strlen(module->image_path);
    if (length < 3 || length + 1 > kPdbPathBufferSize) return;
    char candidate[kPdbPathBufferSize];
    memcpy(candidate, module->image_path, length - 3);
    memcpy(candidate + length - 3, "pdb", 4);
    u8 probe_buffer[kPdbProbeBufferSize];
    Arena probe;
    arena_init_fixed(&probe, probe_buffer, sizeof(probe_buffer));
    MsfFile msf = {};
    bool matches = false;
    if (msf_open(&probe, candidate, &msf) == kResultOk) {
        u32 names = 0;
        matches = pdb_read_info_stream(&probe, rsds, &msf, &names) == kResultOk;
        msf_close(&msf);
    }
    arena_release(&probe);
    if (matches) memcpy(path, candidate, length + 1);
}

} // namespace

void module_set_image_path(ModuleRecord* module, HANDLE file) {
    char path[kImagePathBufferSize];
    path[0] = 0;
    {
        ScratchScope scope;
        DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_OPENED);
        wchar_t* wide = length ? static_cast<wchar_t*>(scratch_alloc((length + 1) * sizeof(wchar_t))) : nullptr;
        DWORD got = wide ? GetFinalPathNameByHandleW(file, wide, length + 1, FILE_NAME_OPENED) : 0;
        if (got > 0 && got <= length) {
            i32 size = utf8_length_of_wide(wide, got);
            if (size > 0 && size + 1 <= static_cast<i32>(kImagePathBufferSize)) {
                i32 written = utf8_from_wide(wide, got, path, kImagePathBufferSize - 1);
                path[written > 0 ? written : 0] = 0;
            }
        }
    }
    const char* text = path;
    if (strncmp(text, "\\\\?\\", 4) == 0) text += 4;
    {
        TicketLockGuard guard(&module->arena_lock);
        module->image_path = arena_strdup(&module->arena, text);
    }
    if (!module->image_path) return;
    const char* slash = strrchr(module->image_path, '\\');
    module->file_name = slash ? const_cast<char*>(slash + 1) : module->image_path;
}

void module_load_pdb(ModuleRecord* module, const RsdsRecord* rsds, char* path) {
    if (!path[0]) {
        module->pdb_status = kPdbStatusNotNamed;
        module->pdb_path = nullptr;
        return;
    }
    if (utf8_get_file_attributes(path) == INVALID_FILE_ATTRIBUTES) probe_sibling_pdb(module, rsds, path);
    // Only the PDB's head is read now; each table is built when first asked for.
    arena_init(&module->symbol_arena);
    u32 result = pdb_lazy_open(&module->symbol_arena, rsds, path, &module->pdb);
    {
        TicketLockGuard guard(&module->arena_lock);
        module->pdb_path = arena_strdup(&module->arena, path);
    }
    module->rsds = *rsds;
    module->pdb_status = result == kResultOk            ? kPdbStatusLoaded
                         : result == kResultPdbMismatch ? kPdbStatusOutOfSync
                                                        : kPdbStatusFailed;
}
