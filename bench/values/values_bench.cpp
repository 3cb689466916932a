// Value serializer benchmark: the streams a stop writes for two watches with every node expanded,
// an array view of 2048 EvalShape structures and a linked list of EvalNode records followed to the
// serializer's nesting limit, on the evaluator debuggee's PDB types over memory views of buffers
// (the current stop's and a previous one with other bytes, so every value is compared). Prints the
// records and bytes of each stream and the records written per second.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "expr/value_record.h"
#include "expr/value_serializer.h"
#include "expr/watch_expression.h"
#include "tests/expr/eval/eval_test_support.h"
#include "tests/targets/eval/eval_values.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

constexpr u64 kBase = 0x100000;
constexpr u64 kShapes = 2048; // the most elements an array record lists
constexpr u64 kNodes = 1000;
constexpr u64 kShapesAt = kBase;
constexpr u64 kPointsAt = kShapesAt + kShapes * sizeof(EvalShape);
constexpr u64 kNodesAt = kPointsAt + kShapes * sizeof(EvalPoint);
constexpr u64 kEnd = kNodesAt + kNodes * sizeof(EvalNode);
constexpr u64 kStreamBytes = 64u << 20;

double now_seconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool expand_everything(WatchExpression*, u32, u64, u64) { return true; }

// The debuggee's data laid out as its compiler lays it out; salt makes the previous stop differ.
void fill(BufferMemory* memory, int salt) {
    for (u64 i = 0; i < kShapes; ++i) {
        EvalShape shape = {static_cast<char>('a' + i % 26), static_cast<short>(i + salt), static_cast<long long>(i * 1000),
                           0.5 * static_cast<double>(i), {static_cast<int>(i), -static_cast<int>(i)},
                           reinterpret_cast<EvalPoint*>(kPointsAt + i * sizeof(EvalPoint)), EvalGreen,
                           {1, 2, 3, static_cast<int>(i)}, static_cast<unsigned char>(i)};
        memory->put(kShapesAt + i * sizeof(EvalShape), shape);
        EvalPoint point = {static_cast<int>(i) + salt, 7};
        memory->put(kPointsAt + i * sizeof(EvalPoint), point);
    }
    for (u64 i = 0; i < kNodes; ++i) {
        EvalNode node = {static_cast<int>(i) + salt,
                         i + 1 < kNodes ? reinterpret_cast<EvalNode*>(kNodesAt + (i + 1) * sizeof(EvalNode)) : nullptr};
        memory->put(kNodesAt + i * sizeof(EvalNode), node);
    }
}

u64 count_records(const ReadNode& node) {
    u64 n = 1;
    for (const ReadNode& child : node.children) n += count_records(child);
    return n;
}

struct Case {
    const char* name;
    u32 type;
    u64 address;
    bool array;
};

} // namespace

int main(int argc, char** argv) {
    EvalModule pdb;
    if (!pdb.open()) {
        fprintf(stderr, "cannot open the evaluator debuggee's PDB\n");
        return 1;
    }
    BufferMemory current(kBase, kEnd - kBase), previous(kBase, kEnd - kBase);
    fill(&current, 0);
    fill(&previous, 1);
    WatchExpression watch;
    memset(&watch, 0, sizeof(watch));
    vrec_set_expand_hook(expand_everything);
    std::vector<u8> stream(kStreamBytes);
    const u32 rounds = argc > 1 ? static_cast<u32>(atoi(argv[1])) : 200;
    const Case cases[] = {
        {"EvalShape[2048], every node expanded", pdb.type("EvalShape"), kShapesAt, true},
        {"EvalNode list, next followed to the nesting limit", pdb.type("EvalNode"), kNodesAt, false},
    };
    printf("%-52s %10s %10s %12s %14s\n", "stream", "records", "bytes", "us/stream", "records/s");
    for (const Case& c : cases) {
        u64 written = 0;
        double start = now_seconds();
        for (u32 i = 0; i < rounds; ++i) {
            VrecWriter writer;
            vrec_writer_init(&writer, stream.data(), stream.size(), &current.view, &previous.view, &watch, 0);
            writer.next_node_id = 1;
            u32 node = 0;
            if (c.array)
                vrec_emit_array_of(&writer, c.type, c.address, kShapes, &pdb.module, 0, &node, true);
            else
                vrec_emit_value(&writer, &node, c.type, c.address, &pdb.module, 0, 0);
            written = vrec_written(&writer);
        }
        double seconds = (now_seconds() - start) / rounds;
        ReadStream read = vrec_read_stream(stream.data(), written, true);
        if (!read.error.empty() || read.truncated || read.roots.empty()) {
            fprintf(stderr, "%s: the stream does not read back: %s\n", c.name, read.error.c_str());
            return 2;
        }
        u64 records = count_records(read.roots[0]);
        printf("%-52s %10llu %10llu %12.1f %14.0f\n", c.name, static_cast<unsigned long long>(records),
               static_cast<unsigned long long>(written), seconds * 1e6, static_cast<double>(records) / seconds);
    }
    vrec_set_expand_hook(nullptr);
    return 0;
}
