// Names of frames that lie in no procedure, at a real stop: a DLL without a PDB named by its
// exports, the program's start-up code named by its public symbols, and the system's DLLs (which
// have no PDB under Wine) named by their exports. The expected addresses come from the system's own
// GetProcAddress on the same files, loaded into this test program, not from Kestrune's readers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine_test_support.h"
#include "symbols/line_queries.h"
#include "symbols/nearest_symbol.h"

namespace {

u8 g_no_run_to = 0;

std::string frame_text(EngineState* state, const StackFrame& frame, u32 index) {
    char text[kAddressTextSize];
    engine_address_symbol_text(state, frame.instruction_pointer, index != 0, text, sizeof(text));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// "module!name+0x1a": the three parts; false for another form.
bool split_text(const std::string& text, std::string* module, std::string* name, u64* offset) {
    size_t bang = text.find('!');
    if (bang == std::string::npos) return false;
    *module = text.substr(0, bang);
    size_t plus = text.find("+0x", bang);
    *name = text.substr(bang + 1, plus == std::string::npos ? std::string::npos : plus - bang - 1);
    *offset = plus == std::string::npos ? 0 : strtoull(text.c_str() + plus + 3, nullptr, 16);
    return !name->empty();
}

// The RVA of an export as the system's loader resolves it in this process; 0 when it has none there.
u64 system_export_rva(const char* dll, const char* name) {
    HMODULE module = LoadLibraryA(dll);
    if (!module) return 0;
    FARPROC address = GetProcAddress(module, name);
    return address ? reinterpret_cast<u64>(address) - reinterpret_cast<u64>(module) : 0;
}

}  // namespace

TEST(FrameNames, FramesWithoutProcedureNameModuleAndNearestSymbol) {
    DebugRun run;
    std::string exe = KESTRUNE_CALLSTACK_TARGETS_DIR "/exports_host.exe";
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "exports_callback", 0, &g_no_run_to, &location),
              0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_GE(thread->frame_count, 4u);

    // exports_callback < export_second (the DLL, no PDB) < main < the program's start-up code.
    ASSERT_NE(thread->frames[0].procedure, nullptr);
    EXPECT_STREQ(sym_proc_name(thread->frames[0].procedure), "exports_callback");
    const StackFrame& in_dll = thread->frames[1];
    ASSERT_NE(in_dll.module, nullptr);
    EXPECT_EQ(lower(in_dll.module->file_name), "exports_dll.dll");
    EXPECT_EQ(in_dll.procedure, nullptr);
    u64 second = system_export_rva(KESTRUNE_CALLSTACK_TARGETS_DIR "/exports_dll.dll", "export_second");
    ASSERT_NE(second, 0u);
    char want[128];
    snprintf(want, sizeof(want), "exports_dll!export_second+0x%llx",
             static_cast<unsigned long long>(in_dll.instruction_pointer - in_dll.module->base - second));
    EXPECT_EQ(frame_text(run.state, in_dll, 1), want);
    ASSERT_NE(thread->frames[2].procedure, nullptr);
    EXPECT_STREQ(sym_proc_name(thread->frames[2].procedure), "main");

    // Below main: the start-up code of the program (publics of its PDB; code below the section's
    // first public has only the module to be named by), then the system's DLLs.
    u64 crt_entry = 0;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        unsigned long long value = 0;
        if (sscanf(e->text.c_str(), "entry mainCRTStartup %llx", &value) == 1) crt_entry = value;
    }
    ASSERT_NE(crt_entry, 0u);
    bool crt = false, system = false;
    for (u32 i = 3; i < thread->frame_count; i++) {
        const StackFrame& frame = thread->frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_NE(frame.module, nullptr);
        EXPECT_EQ(frame.procedure, nullptr);
        std::string text = frame_text(run.state, frame, i);
        std::string file = lower(frame.module->file_name);
        std::string module, name;
        u64 offset = 0;
        if (file == "exports_host.exe") {
            // mainCRTStartup calls the runtime's main caller: its frame is named by that public.
            if (frame.instruction_pointer > crt_entry && frame.instruction_pointer - crt_entry < 0x100) {
                snprintf(want, sizeof(want), "exports_host!mainCRTStartup+0x%llx",
                         static_cast<unsigned long long>(frame.instruction_pointer - crt_entry));
                EXPECT_EQ(text, want);
                crt = true;
            } else if (!split_text(text, &module, &name, &offset)) {
                snprintf(want, sizeof(want), "exports_host+0x%llx",
                         static_cast<unsigned long long>(frame.instruction_pointer - frame.module->base));
                EXPECT_EQ(text, want);
            } else {
                EXPECT_EQ(module, "exports_host");
            }
        } else if (file == "kernel32.dll" || file == "ntdll.dll") {
            // The export the text names lies exactly the offset below the return address.
            ASSERT_TRUE(split_text(text, &module, &name, &offset)) << text;
            EXPECT_EQ(lower(module) + ".dll", file);
            u64 rva = system_export_rva(file.c_str(), name.c_str());
            ASSERT_NE(rva, 0u) << text;
            EXPECT_EQ(frame.module->base + rva + offset, frame.instruction_pointer) << text;
            system = true;
        }
    }
    EXPECT_TRUE(crt);
    EXPECT_TRUE(system);
    engine_terminate_process(run.state, 3);
    EXPECT_EQ(run.run_to_exit(), 3u);
}
