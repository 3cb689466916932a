/*
 * Builds a debugger-style picture of the running test process and walks its stack two ways.
 * process_image_create records each loaded image's range and exception directory, links the
 * records into an EngineState module list, and sets up a cached memory view whose reads go to
 * ReadProcessMemory on this process. walk_with_ours unwinds a CONTEXT through that view with the
 * engine's own lookup and virtual unwind, walk_with_system does the same with
 * RtlLookupFunctionEntry and RtlVirtualUnwind, and walk_frame_difference compares one frame from
 * each. process_image_create must run before any walk, and process_image_destroy frees what it
 * allocated.
 */
#include "unwind_process.h"

#include <psapi.h>
#include <string.h>

#include "engine/modules/module_lookup.h"
#include "unwind_compare.h"

// Reports the byte count through out_count even after a partial read, but succeeds only when the
// whole range was read; user is ignored.
static bool process_read(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
    SIZE_T done = 0;
    BOOL ok = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), buffer, size, &done);
    if (out_count) *out_count = done;
    return ok && done == size;
}

// Every address gets no flags and the call returns 1.
static int process_query(u64, u32* out_flags, void*) {
    *out_flags = 0;
    return 1;
}

// Base, end (of the last section, rounded up to a page) and exception directory of a loaded image.
static void process_fill_module(ModuleRecord* module, HMODULE handle) {
    const u8* base = reinterpret_cast<const u8*>(handle);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    u64 end = 0;
    for (u32 i = 0; i < nt->FileHeader.NumberOfSections; i++) {
        // A section's end is its RVA plus its virtual size, so a section at 0x1000 with
        // VirtualSize 0x234 ends at 0x1234.
        u64 section_end = sections[i].VirtualAddress + static_cast<u64>(sections[i].Misc.VirtualSize);
        if (section_end > end) end = section_end;
    }
    module->base = reinterpret_cast<u64>(base);
    // Rounds up to 4096, so an end of 0x1234 gives module->end = base + 0x2000.
    module->end = module->base + ((end + 4095) & ~4095ull);
    // Without an exception directory entry the count and address stay zero, because the record
    // array was value-initialized.
    if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_EXCEPTION) {
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXCEPTION];
        // Each x64 RUNTIME_FUNCTION is 12 bytes, so a 0x600-byte directory gives 128 entries.
        module->unwind_entry_count = directory.Size / sizeof(RUNTIME_FUNCTION);
        module->unwind_directory_address = module->base + directory.VirtualAddress;
    }
}

void process_image_create(ProcessImage* image) {
    memset(image, 0, sizeof(*image));
    image->state = new EngineState();
    image->modules = new ModuleRecord[kProcessMaxModules]();
    HMODULE handles[kProcessMaxModules];
    DWORD needed = 0;
    // needed reports the full count even when more modules exist than fit in handles, hence the
    // clamp below.
    K32EnumProcessModules(GetCurrentProcess(), handles, sizeof(handles), &needed);
    u32 count = needed / sizeof(HMODULE);
    if (count > kProcessMaxModules) count = kProcessMaxModules;
    for (u32 i = 0; i < count; i++) {
        ModuleRecord* module = &image->modules[i];
        arena_init(&module->arena);
        process_fill_module(module, handles[i]);
        // Appends each record to the state's doubly linked module list in enumeration order.
        module->previous = image->state->module_tail;
        if (image->state->module_tail) image->state->module_tail->next = module;
        else image->state->module_head = module;
        image->state->module_tail = module;
    }
    image->module_count = count;
    // This page store backs the view's cache, which is enabled below.
    image->pages = static_cast<u8*>(VirtualAlloc(nullptr, kMemoryViewStoreSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    image->view.pages = image->pages;
    image->view.read = process_read;
    image->view.query = process_query;
    image->view.cache_enabled = 1;
    // The unwind code reader goes through the same view, so it shares the cache.
    image->reader.view = &image->view;
}

void process_image_destroy(ProcessImage* image) {
    // Each record's arena is released before the array holding it is deleted.
    for (u32 i = 0; i < image->module_count; i++) arena_release(&image->modules[i].arena);
    delete[] image->modules;
    delete image->state;
    VirtualFree(image->pages, 0, MEM_RELEASE);
}

std::vector<WalkFrame> walk_with_ours(ProcessImage* image, const CONTEXT& start, u32 max) {
    std::vector<WalkFrame> frames;
    CONTEXT context = start;
    // Also stops when RIP leaves every module or an unwind returns nonzero.
    while (frames.size() < max && context.Rip != 0) {
        ModuleRecord* module = module_containing(image->state, context.Rip);
        if (!module) break;
        WalkFrame frame;
        memset(&frame, 0, sizeof(frame));
        RUNTIME_FUNCTION* entry = unwind_find_runtime_function(&image->view, module, context.Rip);
        if (entry) {
            void* handler = nullptr;
            frame.result = unwind_virtual_unwind(image->state, module->base, context.Rip, entry, &context, nullptr,
                                                 &frame.establisher, &frame.pointers, &handler, &image->reader);
        } else {
            // A leaf frame has no function entry: the return address is popped from RSP through
            // the view.
            frame.leaf = true;
            context.Rip = unwind_read_u64(&image->view, context.Rsp);
            context.Rsp += 8;
        }
        // The frame keeps the caller's registers as they stand after this step.
        frame.context = context;
        frames.push_back(frame);
        if (frame.result != 0) break;
    }
    return frames;
}

std::vector<WalkFrame> walk_with_system(const CONTEXT& start, u32 max) {
    std::vector<WalkFrame> frames;
    CONTEXT context = start;
    while (frames.size() < max && context.Rip != 0) {
        HMODULE owner = nullptr;
        // Finds the module containing RIP without touching its reference count; no module ends the
        // walk, as module_containing does for our walk.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(context.Rip), &owner)) {
            break;
        }
        WalkFrame frame;
        memset(&frame, 0, sizeof(frame));
        DWORD64 base = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (entry) {
            KNONVOLATILE_CONTEXT_POINTERS pointers;
            memset(&pointers, 0, sizeof(pointers));
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, entry, &context, &handler_data, &establisher,
                             &pointers);
            frame.establisher = establisher;
            // Copies the 16 integer and 16 xmm pointers into the UnwindContextPointers layout so
            // both walks compare field for field.
            for (u32 r = 0; r < 16; r++) {
                frame.pointers.integer[r] = reinterpret_cast<u64>(pointers.IntegerContext[r]);
                frame.pointers.xmm[r] = reinterpret_cast<u64>(pointers.FloatingContext[r]);
            }
        } else {
            frame.leaf = true;
            // Reads the return address straight from the live stack.
            context.Rip = *reinterpret_cast<const u64*>(context.Rsp);
            context.Rsp += 8;
        }
        frame.context = context;
        frames.push_back(frame);
    }
    return frames;
}

std::string walk_frame_difference(const WalkFrame& ours, const WalkFrame& reference) {
    std::string diff;
    unwind_difference_field(&diff, "result", 0, ours.result, reference.result);
    unwind_difference_field(&diff, "leaf", 0, ours.leaf, reference.leaf);
    // Leaf frames leave establisher zero in both walks, so it is compared only for frames that
    // were unwound.
    if (!ours.leaf) unwind_difference_field(&diff, "establisher", 0, ours.establisher, reference.establisher);
    return diff + unwind_state_difference(ours.context, ours.pointers, reference.context, reference.pointers);
}
