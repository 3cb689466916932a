// A damaged PDB met at a stop. Each u32 of the evaluator debuggee's type and symbol streams (the TPI
// stream and its hash stream, the module symbol streams, the global symbol record stream, the global
// and public symbol hash streams) is set in turn to 0, 0x1000 and 0xFFFFFFFF; the copy is opened as a
// module the way a stop opens it (lazily, each table read on first use), and at two stops every kind
// of question is asked: variables, parameters, statics, globals, constants, thread locals, members,
// enumerators, a name that is no variable (which looks at every enum), casts, sizeof, type names, the
// watch window's records and its lazy expansion, the call stack's parameters and procedure types, the
// function-overload query, address and line lookups. Nothing may crash or hang, and the module's
// damage hook is told at most once.
//
// The suite takes every word of each stream's first 64 bytes and a deterministic stride across the
// rest; KESTRUNE_SWEEP_STRIDE=1 in the environment sweeps every word (21,305 mutants, about two minutes).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/event_interface.h"
#include "engine/interface/watch_interface.h"
#include "engine/stack/callstack_parameters.h"
#include "engine/state/engine_state.h"
#include "engine/watches/evaluation_target.h"
#include "eval_test_support.h"
#include "expr/expr_parser.h"
#include "expr/name_resolution.h"
#include "expr/type_name_format.h"
#include "expr/value_serializer.h"
#include "expr/watch_expression.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/frame_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/nearest_symbol.h"
#include "symbols/pdb.h"
#include "symbols/pdb_dbi.h"
#include "symbols/tpi.h"
#include "tests/symbols/pdb/pdb_builder.h"

namespace {

constexpr u64 kImageBase = 0x140000000ull;
constexpr u64 kStackSize = 0x4000;
constexpr u16 kModuleHandle = 1;
// A mutant that takes longer than this is taken for a hang.
constexpr DWORD kHangMs = 30000;

// What the sweep is doing, for a crash or a hang to name.
char g_mutant[160] = "(setting up)";
std::atomic<u64> g_progress{0};

LONG WINAPI report_crash(EXCEPTION_POINTERS* info) {
    fprintf(stderr, "crash 0x%08lx at %p while asking %s\n", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress, g_mutant);
    fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Ends the program when one mutant's questions take longer than a hang's bound.
DWORD WINAPI watchdog(void* stop) {
    u64 seen = g_progress.load();
    DWORD still = 0;
    while (WaitForSingleObject(static_cast<HANDLE>(stop), 1000) == WAIT_TIMEOUT) {
        u64 now = g_progress.load();
        still = now == seen ? still + 1000 : 0;
        seen = now;
        if (still >= kHangMs) {
            fprintf(stderr, "hang: no answer within %lu ms while asking %s\n", kHangMs, g_mutant);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
    return 0;
}

// One frame of a stop: the procedure it runs and how far into it.
struct FramePlace {
    const char* procedure;
    u32 past_start;  // bytes after the procedure's debug start
};

// Questions at a stop: watch texts (each also as a breakpoint condition).
const char* const kByValueTexts[] = {
    "big", "big.a", "small.y", "ref.x", "count", "local_sum", "calls", "{1}local", "{1}local_point",
    "{*}inner_only", "g_u8 + g_u8b", "g_shape", "g_shape.color", "g_shape.corner.x", "g_shape.origin->y",
    "g_list->next->value", "g_nodes", "g_arr", "g_text", "g_bits", "g_derived", "g_derived.where",
    "g_color", "g_color == EvalBlue", "EvalGreen", "EvalBlue + 1", "(EvalColor)2", "(EvalColor)g_seven",
    "kAnswer", "kFavourite", "kNegative", "s_file_static", "t_counter", "t_point.y", "no_such_name",
    "EvalPurple", "g_shape.no_member", "sizeof(EvalShape)", "sizeof(EvalBig)", "sizeof(g_derived)",
    "(EvalPoint*)g_ptr", "*(EvalShape*)&g_shape", "((EvalDerived*)&g_derived)->own", "(EvalNode*)0",
    "(unsigned char)g_s8", "(EvalBits*)&g_bits", "g_shape.cells, 3", "g_list, 3", "g_arr, x", "g_ppptr",
};
const char* const kCheckTexts[] = {
    "this", "*this", "own", "base_value", "where", "where.x", "this->own + delta", "twice", "delta",
    "this->no_member", "no_such_name", "EvalRed",
};

struct SweepStop {
    FramePlace frames[2];
    const char* const* texts;
    size_t text_count;
};
const SweepStop kStops[] = {
    {{{"by_value", 0x40}, {"main", 0x100}}, kByValueTexts, sizeof(kByValueTexts) / sizeof(kByValueTexts[0])},
    {{{"EvalDerived::check", 0x30}, {"main", 0x110}}, kCheckTexts, sizeof(kCheckTexts) / sizeof(kCheckTexts[0])},
};

// The test's thread: two frames, registers into the stack area of the image buffer.
struct SweepThread {
    u64 ips[2] = {};
    CONTEXT registers = {};
    ModuleRecord* module = nullptr;
    u64 teb = 0;
};

bool sweep_registers(void* user, ThreadRecord*, RegisterAreas* out) {
    *out = RegisterAreas{&static_cast<SweepThread*>(user)->registers, nullptr, nullptr, nullptr, nullptr, nullptr};
    return true;
}

void sweep_facts(void* user, ThreadRecord*, EvalThreadFacts* out) {
    *out = EvalThreadFacts{1, static_cast<SweepThread*>(user)->teb, 0, 2};
}

bool sweep_frame(void* user, ThreadRecord*, u32 index, EvalStackFrame* out) {
    SweepThread* thread = static_cast<SweepThread*>(user);
    if (index >= 2) return false;
    *out = EvalStackFrame{};
    out->instruction_pointer = thread->ips[index];
    out->stack_pointer = thread->registers.Rsp + index * 0x80;
    out->frame_pointer = thread->registers.Rbp + index * 0x80;
    out->module = thread->module;
    return true;
}

bool expand_everything(WatchExpression*, u32, u64, u64) { return true; }

// One stream to sweep and its name in the reports.
struct SweepStream {
    u32 index;
    std::string name;
};

class DamagedSymbolsSweep : public ::testing::Test {
protected:
    Bytes original;
    MsfLayout layout;
    RsdsRecord rsds = {};
    std::string path;
    std::vector<IMAGE_SECTION_HEADER> sections;
    std::unique_ptr<BufferMemory> memory;
    u64 stack_base = 0;
    // The stops' instruction pointers, from the undamaged PDB.
    u64 ips[2][2] = {};
    std::string source_path;  // eval_values.cpp as the PDB names it
    u32 source_line = 0;
    u32 tpi_hash_stream = 0;
    std::vector<u32> module_streams;
    DbiHeader dbi = {};

    std::vector<ExprNode> nodes = std::vector<ExprNode>(kExprPoolNodeCount);
    ExprNodePool pool = {};
    std::vector<NamedValue> named = std::vector<NamedValue>(256);
    std::unique_ptr<EngineState> engine = std::make_unique<EngineState>();
    std::vector<u8> text_ring = std::vector<u8>(64 * 1024);
    std::vector<u8> event_ring = std::vector<u8>(kEventRingSize);
    std::vector<u8> records = std::vector<u8>(256 * 1024);
    EvalTarget target = {};
    SweepThread thread;
    static ModuleRecord module;
    u32 told = 0;
    u64 answers = 0;  // questions answered with something, over the whole sweep

    static void count_notice(ModuleRecord*, const char*, void* user) { ++*static_cast<u32*>(user); }

    void SetUp() override {
        SetUnhandledExceptionFilter(report_crash);
        original = read_file(targets_dir() + "\\eval_values.pdb");
        ASSERT_GT(original.size(), 4096u);
        ASSERT_TRUE(layout.parse(original));
        Bytes d = layout.stream(original, 3);
        ASSERT_GE(d.size(), sizeof(dbi));
        memcpy(&dbi, d.data(), sizeof(dbi));
        for (size_t m = 64; m + 64 < 64 + static_cast<size_t>(dbi.module_info_size);) {
            std::string name(reinterpret_cast<const char*>(&d[m + 64]));
            std::string object(reinterpret_cast<const char*>(&d[m + 64 + name.size() + 1]));
            u32 stream = d[m + 34] | (d[m + 35] << 8);
            if (stream < layout.stream_sizes.size() && layout.stream_sizes[stream] && layout.stream_sizes[stream] != ~0u)
                module_streams.push_back(stream);
            m += (64 + name.size() + 1 + object.size() + 1 + 3) & ~size_t(3);
        }
        ASSERT_GE(module_streams.size(), 3u);
        Bytes tpi = layout.stream(original, 2);
        ASSERT_GE(tpi.size(), 56u);
        tpi_hash_stream = tpi[20] | (tpi[21] << 8);

        // The image as the loader lays it out, with a stack area after it.
        Bytes image = read_file(targets_dir() + "\\eval_values.exe");
        ASSERT_GT(image.size(), 1024u);
        u32 pe = get_u32(image, 0x3C);
        u16 count = image[pe + 6] | (image[pe + 7] << 8);
        u16 optional_size = image[pe + 20] | (image[pe + 21] << 8);
        u32 image_size = get_u32(image, pe + 24 + 56);
        ASSERT_LE(count, kMaxModuleSections);
        sections.resize(count);
        memcpy(sections.data(), &image[pe + 24 + optional_size], count * sizeof(IMAGE_SECTION_HEADER));
        memory = std::make_unique<BufferMemory>(kImageBase, image_size + kStackSize);
        u32 headers_size = get_u32(image, pe + 24 + 60);
        ASSERT_LE(headers_size, image.size());
        memcpy(memory->bytes.data(), image.data(), headers_size);
        for (const IMAGE_SECTION_HEADER& s : sections) {
            u32 size = s.SizeOfRawData < s.Misc.VirtualSize ? s.SizeOfRawData : s.Misc.VirtualSize;
            if (s.PointerToRawData + static_cast<u64>(size) <= image.size() && s.VirtualAddress + size <= image_size)
                memcpy(&memory->bytes[s.VirtualAddress], &image[s.PointerToRawData], size);
        }
        stack_base = kImageBase + image_size;
        // The stack: pointers back into the stack and the image, and small numbers.
        for (u64 at = 0; at + 8 <= kStackSize; at += 8) {
            u64 word = at % 24 == 0 ? stack_base + (at * 7) % kStackSize : at % 24 == 8 ? kImageBase + at * 13 : at;
            memory->put(stack_base + at, word);
        }

        expr_pool_init(&pool, nodes.data(), kExprPoolNodeCount);
        named_value_pool_init(&engine->named_values, named.data(), static_cast<u32>(named.size()));
        engine->text_ring = ByteRing{text_ring.data(), text_ring.data(), text_ring.data(), text_ring.size()};
        engine->event_ring = ByteRing{event_ring.data(), event_ring.data(), event_ring.data(), event_ring.size()};
        engine->views[0].read = memory->view.read;
        engine->views[0].user = memory->view.user;
        engine_fill_eval_target(&target, nullptr);
        target.user = &thread;
        target.thread_registers = sweep_registers;
        target.thread_facts = sweep_facts;
        target.thread_frame = sweep_frame;
        target.named_values = &engine->named_values;
        thread.registers.Rsp = stack_base + 0x1000;
        thread.registers.Rbp = stack_base + 0x1400;
        // The thread's TEB, its thread-local array and one block for every small index.
        thread.teb = stack_base + 0x3000;
        memory->put<u64>(thread.teb + 0x58, stack_base + 0x3800);
        for (u64 index = 0; index < 8; index++) memory->put<u64>(stack_base + 0x3800 + 8 * index, stack_base + 0x3900);

        path = temp_pdb_path("sweep");
        write_file(path, original);
        {
            Arena probe;
            arena_init(&probe);
            ASSERT_EQ(pdb_read_guid(&probe, path.c_str(), &rsds), 0u);
            arena_release(&probe);
        }
        // The places of the stops, and a line of code, from the undamaged PDB.
        ASSERT_TRUE(open_module());
        for (size_t s = 0; s < 2; s++) {
            for (size_t f = 0; f < 2; f++) {
                const u8* record = module_find_procedure(&module, kStops[s].frames[f].procedure);
                ASSERT_NE(record, nullptr) << kStops[s].frames[f].procedure;
                u16 section = cv_read_u16(record + kProcSection);
                ASSERT_TRUE(section >= 1 && section <= sections.size());
                ips[s][f] = kImageBase + sections[section - 1].VirtualAddress + cv_read_u32(record + kProcOffset) +
                            cv_read_u32(record + 24) + kStops[s].frames[f].past_start;
            }
        }
        SourceLocation location;
        SectionOffset place;
        ASSERT_EQ(image_address_to_section(&module, ips[0][0], &place), 0u);
        module_source_location_at(&location, &module, place);
        ASSERT_NE(location.file_path, nullptr);
        source_path = location.file_path;
        source_line = location.line;
        close_module();
        g_mutant[0] = 0;
    }

    void TearDown() override {
        DeleteFileA(path.c_str());
        SetUnhandledExceptionFilter(nullptr);
    }

    bool open_module() {
        memset(static_cast<void*>(&module), 0, sizeof(module));
        arena_init(&module.arena);
        static char image_path[] = "Z:\\sweep\\eval_values.exe";
        module.image_path = image_path;
        module.file_name = image_path + 9;
        module.base = kImageBase;
        module.end = kImageBase + memory->bytes.size() - kStackSize;
        module.handle = kModuleHandle;
        memcpy(module.sections, sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER));
        module.section_count = static_cast<i32>(sections.size());
        told = 0;
        // As the engine's loader hooks it: the notice goes to the run's state.
        module.table_damage_hook = engine_post_symbol_notice;
        module.table_damage_user = engine.get();
        char pdb_path[kPdbPathBufferSize];
        snprintf(pdb_path, sizeof(pdb_path), "%s", path.c_str());
        module_load_pdb(&module, &rsds, pdb_path);
        engine->module_head = engine->module_tail = &module;
        thread.module = &module;
        return module.pdb_status == kPdbStatusLoaded;
    }

    void close_module() {
        engine->module_head = engine->module_tail = nullptr;
        module_release(&module);
    }

    // The notices the module's damage gave, taken as the UI takes them.
    u32 take_notices() {
        u32 count = 0;
        EngineEvent event;
        while (engine_pop_event(engine.get(), &event) == 0 && event.kind != kEventNone) count += event.kind == kEventOutputText;
        return count;
    }

    void note(bool answered) {
        answers += answered;
        g_progress.fetch_add(1);
    }

    // The watch window's way through a value: its records, then its children's descriptors, names and
    // enumerators a few levels down.
    void expand(ValueDescriptor d, int depth) {
        char text[256];
        note(engine_get_type_name(engine.get(), d, text, sizeof(text)) == 0 && text[0]);
        engine_get_enum_value_name(engine.get(), d, 2, text, sizeof(text));
        u64 children = 0;
        engine_get_child_count(engine.get(), nullptr, d, &children);
        for (u64 i = 0; i < children && i < 6 && depth < 3; i++) {
            ValueDescriptor child = 0;
            if (engine_get_child(engine.get(), nullptr, d, i, &child) == 0 && child) expand(child, depth + 1);
        }
    }

    // An evaluation at the stop, on the test's thread.
    void stop_context(EvalContext* context) {
        memset(context, 0, sizeof(*context));
        context->target = &target;
        context->memory = &memory->view;
        context->thread = reinterpret_cast<ThreadRecord*>(&thread);
        context->modules = &module;
    }

    void ask_watch(const char* text) {
        ExprNode *tree = nullptr, *format = nullptr;
        if (!expr_parse(&pool, text, &tree, &format, nullptr)) return;
        EvalContext context;
        stop_context(&context);
        // A leading frame prefix selects the frame, as the engine's watch refresh takes it.
        const ExprNode* expression = tree;
        if (expression->kind == kExprFramePrefix) {
            context.frame = expression->frame.frame > kEvalEveryFrame ? kEvalEveryFrame - 1
                                                                      : static_cast<u32>(expression->frame.frame);
            expression = expression->frame.expression;
        }
        WatchResult result = {};
        watch_evaluate(&context, &engine->text_ring, nullptr, expression, format, &result);
        note(result.kind != kWatchResultError);
        if (result.kind == kWatchResultValue) {
            note(vrec_emit_watch_item(engine.get(), nullptr, &result, records.data(), records.size()) > 0);
            expand(descriptor_make(result.value.module_handle, 0, kDescriptorType, result.value.type_index), 0);
        } else if (result.kind == kWatchResultEnumerator) {
            char name[128];
            engine_get_enum_value_name(engine.get(), descriptor_make(kModuleHandle, 0, kDescriptorType, result.enumerator.enum_type),
                                       result.enumerator.value, name, sizeof(name));
        }
        // The same text as a breakpoint condition (a hover asks what a watch asks).
        char message[kEvalMessageSize];
        message[0] = 0;
        eval_condition(&memory->view, &target, reinterpret_cast<ThreadRecord*>(&thread), &module, tree, message,
                       sizeof(message));
        expr_free_tree(&pool, tree);
        expr_free_tree(&pool, format);
    }

    // The call stack: each frame's place, procedure type, parameters and their records.
    void ask_call_stack() {
        EvalContext context;
        stop_context(&context);
        for (u32 f = 0; f < 2; f++) {
            EvalFrame frame;
            if (!eval_frame_at(&context, f, &frame)) continue;
            note(frame.procedure != nullptr);
            SourceLocation location;
            module_source_location_at(&location, &module, frame.place);
            NearestSymbol nearest;
            module_nearest_symbol(&module, frame.instruction_pointer, f > 0, nullptr, nullptr, &nearest);
            char name[kDisasmSymbolNameCap];
            u64 offset = 0;
            sym_disasm_symbol_cb(frame.instruction_pointer, name, sizeof(name), &offset, &module);
            if (frame.procedure && frame.procedure->record)
                cv_type_name_text(module_types(&module), cv_read_u32(frame.procedure->record + kProcType));
            FrameParameterValue parameters[8];
            u32 found = eval_frame_parameters(&context, &frame, parameters, 8);
            for (u32 i = 0; i < found; i++) {
                bool full = false;
                note(callstack_write_parameter_value(engine.get(), &parameters[i].value, records.data(), 4096, &full) > 0);
            }
        }
    }

    void ask_module() {
        FunctionOverloadEntry overloads[4];
        u32 count = 0;
        for (const char* name : {"by_value", "EvalDerived::check", "main", "no_such_function"})
            note(engine_get_function_overloads(engine.get(), nullptr, name, overloads, 4, &count) == 0 && count);
        GlobalDataMatch globals[2];
        note(module_find_global_data(&module, "g_shape", 7, globals, 2) > 0);
        note(module_find_constant(&module, "kAnswer", 7) != nullptr);
        note(module_find_thread_local(&module, "t_counter", 9) != nullptr);
        note(module_find_file_line(&module, source_path.c_str(), source_line) != nullptr);
        SectionOffset place;
        if (image_address_to_section(&module, ips[0][0], &place) == 0) {
            module_next_code_start(&module, place, true);
            u64 start = 0, end = 0;
            module_procedure_range_at(&module, ips[0][0], &start, &end);
        }
        for (const char* type : {"EvalShape", "EvalColor", "EvalDerived", "EvalBits"})
            note(cv_find_type_by_name(module_types(&module), type, strlen(type)) != 0);
    }

    // Opens the current bytes of the file as a module and asks everything at both stops.
    void ask_everything() {
        if (!open_module()) {
            close_module();
            return;
        }
        // The overload query first, as a function breakpoint bound at a start asks it: its first read of a
        // damaged table comes under the engine's lock.
        ask_module();
        vrec_set_expand_hook(expand_everything);
        vrec_set_expand_nesting_limit(4);
        for (size_t s = 0; s < 2; s++) {
            thread.ips[0] = ips[s][0];
            thread.ips[1] = ips[s][1];
            thread.registers.Rip = ips[s][0];
            for (size_t t = 0; t < kStops[s].text_count; t++) ask_watch(kStops[s].texts[t]);
            ask_call_stack();
        }
        vrec_set_expand_hook(nullptr);
        vrec_set_expand_nesting_limit(kVrecMaxNesting);
        close_module();
        told += take_notices();
    }

    // Writes a u32 into the file copy at a stream's offset (the rest stays as the original).
    void put_word(u32 stream, u32 offset, u32 value) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // A stream's words may straddle blocks: each byte goes to its own place.
        for (u32 b = 0; b < 4; b++) {
            LONG low = static_cast<LONG>(layout.stream_position(stream, offset + b));
            SetFilePointer(file, low, nullptr, FILE_BEGIN);
            u8 byte = static_cast<u8>(value >> (8 * b));
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file, &byte, 1, &written, nullptr) && written == 1);
        }
        CloseHandle(file);
    }

    // Sweeps the words of the streams: all of the first 64 bytes, then every stride-th word (offset by
    // the stream's index so that the sweeps of different streams do not fall on the same offsets).
    // `damage_told`: some mutants must give the module's line about its damage (the types'; damage in
    // the symbol streams drops what it breaks without a word).
    void sweep(const std::vector<SweepStream>& streams, u32 stride, bool damage_told) {
        if (const char* all = getenv("KESTRUNE_SWEEP_STRIDE")) stride = static_cast<u32>(atoi(all));
        if (stride == 0) stride = 1;
        HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE dog = CreateThread(nullptr, 0, watchdog, stop, 0, nullptr);
        ASSERT_NE(dog, nullptr);
        u32 mutants = 0, notices = 0;
        DWORD began = GetTickCount();
        for (const SweepStream& s : streams) {
            u32 size = layout.stream_sizes[s.index];
            Bytes bytes = layout.stream(original, s.index);
            for (u32 offset = 0; offset + 4 <= size; offset += 4) {
                u32 word = offset / 4;
                if (offset >= 64 && (word + s.index) % stride != 0) continue;
                for (u32 value : {0u, 0x1000u, 0xFFFFFFFFu}) {
                    if (get_u32(bytes, offset) == value) continue;
                    snprintf(g_mutant, sizeof(g_mutant), "%s (stream %u) offset %u set to 0x%x", s.name.c_str(),
                             s.index, offset, value);
                    put_word(s.index, offset, value);
                    ask_everything();
                    mutants++;
                    notices += told;
                    EXPECT_LE(told, 1u) << g_mutant << ": the damage is told once";
                }
                put_word(s.index, offset, get_u32(bytes, offset));
            }
        }
        SetEvent(stop);
        WaitForSingleObject(dog, INFINITE);
        CloseHandle(dog);
        CloseHandle(stop);
        DWORD took = GetTickCount() - began;
        g_mutant[0] = 0;
        printf("%u mutants (stride %u) in %lu ms; %u told of damage; %llu answers\n", mutants, stride, took, notices,
               static_cast<unsigned long long>(answers));
        RecordProperty("mutants", static_cast<int>(mutants));
        RecordProperty("milliseconds", static_cast<int>(took));
        EXPECT_GT(mutants, 0u);
        // The questions still find answers, and damage that fails a table is told of.
        EXPECT_GT(answers, mutants);
        if (damage_told) EXPECT_GT(notices, 0u);
    }
};

ModuleRecord DamagedSymbolsSweep::module;

// The undamaged copy answers the questions the sweep asks, so a sweep that answers nothing is seen.
TEST_F(DamagedSymbolsSweep, UndamagedCopyAnswersAndTellsNothing) {
    ask_everything();
    EXPECT_EQ(told, 0u);
    EXPECT_GT(answers, 60u);
}

TEST_F(DamagedSymbolsSweep, TypeStreamAndItsHashStream) {
    sweep({{2, "type stream"}, {tpi_hash_stream, "type hash stream"}}, 3, true);
}

TEST_F(DamagedSymbolsSweep, ModuleSymbolStreams) {
    std::vector<SweepStream> streams;
    for (u32 s : module_streams) streams.push_back({s, "module symbol stream"});
    sweep(streams, 9, false);
}

TEST_F(DamagedSymbolsSweep, GlobalSymbolStreams) {
    sweep({{dbi.symbol_record_stream, "global symbol record stream"},
           {dbi.global_symbol_stream, "global symbol hash stream"},
           {dbi.public_symbol_stream, "public symbol stream"}},
          13, false);
}

}  // namespace
