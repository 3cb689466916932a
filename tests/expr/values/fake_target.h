#pragma once
// A target's memory for the serializer tests: a MemoryView whose read callback serves one buffer
// at a fixed address (reads outside it fail), and a module record carrying a PDB's types.
#include <string.h>

#include <memory>
#include <vector>

#include "foundation/memory_view.h"
#include "symbols/module_record.h"

struct FakeMemory {
    u64 base = 0;
    std::vector<u8> bytes;
    MemoryView view;

    FakeMemory(u64 at, u64 size) : base(at), bytes(size, 0) {
        memset(&view, 0, sizeof view);
        view.read = read;
        view.user = this;
    }
    FakeMemory(const FakeMemory&) = delete;
    FakeMemory& operator=(const FakeMemory&) = delete;

    template <typename T>
    void put(u64 address, const T& value) {
        memcpy(&bytes[address - base], &value, sizeof value);
    }
    void put_bytes(u64 address, const void* data, u64 size) { memcpy(&bytes[address - base], data, size); }

    static bool read(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
        FakeMemory* memory = static_cast<FakeMemory*>(user);
        if (address < memory->base || address - memory->base > memory->bytes.size() ||
            size > memory->bytes.size() - (address - memory->base)) {
            *out_count = 0;
            return false;
        }
        memcpy(buffer, &memory->bytes[address - memory->base], size);
        *out_count = size;
        return true;
    }
};

inline std::unique_ptr<ModuleRecord> fake_module(const TpiView& types) {
    std::unique_ptr<ModuleRecord> module(new ModuleRecord());
    module->pdb.types = types;
    return module;
}
