// pdbdump's type commands: "types" lists every named class, structure, union and enum with its
// data members (base classes' members flattened in) or enumerators; "type NAME" shows the one
// record that the name lookup finds through the hash stream.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "pdbdump.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"

namespace {

struct MemberLines {
    const TpiView* view;
    std::vector<std::string>* lines;
};

bool print_member(const u8* member, const char* name, u64 offset, void* user) {
    MemberLines* out = static_cast<MemberLines*>(user);
    u32 type = cv_read_u32(member + 4);
    std::string line = pdbdump_format("  MEMBER %" PRIu64 " %X %s", offset, type, name);
    const u8* record = tpi_record(out->view, type);
    if (record && cv_record_kind(record) == LF_BITFIELD && tpi_record_end(record) - record >= 10)
        line += pdbdump_format(" bits %u:%u", record[9], record[8]);
    out->lines->push_back(line);
    return true;
}

// Enumerators are shown as values of the enum's underlying type, whatever numeric form the writer chose.
struct EnumeratorLines {
    u64 size;
    bool is_signed;
    std::vector<std::string>* lines;
};

bool print_enumerator(u64 value, const char* name, void* user) {
    EnumeratorLines* out = static_cast<EnumeratorLines*>(user);
    if (out->size > 0 && out->size < 8) {
        u32 bits = static_cast<u32>(out->size * 8);
        value &= (u64(1) << bits) - 1;
        if (out->is_signed && (value >> (bits - 1))) value |= ~u64(0) << bits;
    }
    if (out->is_signed)
        out->lines->push_back(pdbdump_format("  ENUM %" PRId64 " %s", static_cast<i64>(value), name));
    else
        out->lines->push_back(pdbdump_format("  ENUM %" PRIu64 " %s", value, name));
    return true;
}

bool is_named_kind(u16 kind) { return cv_is_aggregate_kind(kind) || kind == LF_ENUM; }

// The definition's field list for aggregates, the enum's own for enums.
const u8* fieldlist_of(const TpiView* view, u32 type_index, const u8* record) {
    if (cv_record_kind(record) != LF_ENUM) return cv_get_aggregate_fieldlist(view, type_index);
    return tpi_record_end(record) - record >= 16 ? cv_get_fieldlist(view, cv_read_u32(record + 12)) : nullptr;
}

void print_type(const TpiView* view, u32 type_index, std::vector<std::string>& lines) {
    const u8* record = tpi_record(view, type_index);
    u16 kind = cv_record_kind(record);
    lines.push_back(pdbdump_format("TYPE %X %X %" PRIu64 " %s", type_index, kind, cv_type_size(view, type_index),
                                   cv_udt_name(record)));
    const u8* list = fieldlist_of(view, type_index, record);
    if (!list) return;
    if (kind == LF_ENUM) {
        u32 underlying = cv_strip_modifier(view, cv_read_u32(record + 8));
        EnumeratorLines out = {cv_type_size(view, type_index), cv_basic_is_signed(underlying), &lines};
        cv_walk_enumerators(view, list, print_enumerator, &out);
    } else {
        MemberLines out = {view, &lines};
        cv_walk_fieldlist(view, list, 0, print_member, &out);
    }
}

int run_types(PdbDumpContext& context, int, char**, std::vector<std::string>& lines, bool& unsorted) {
    unsorted = true; // members stay below their type
    for (i32 i = 0; i < context.types.count; ++i) {
        u32 type_index = kCvFirstTypeIndex + static_cast<u32>(i);
        if (is_named_kind(cv_record_kind(tpi_record(&context.types, type_index))))
            print_type(&context.types, type_index, lines);
    }
    return 0;
}

void look_up(PdbDumpContext& context, const char* name, std::vector<std::string>& lines) {
    u32 type_index = cv_find_type_by_name(&context.types, name, strlen(name));
    u32 definition = cv_resolve_forward_ref(&context.types, type_index);
    if (definition) type_index = definition;
    if (type_index == 0) lines.push_back("none");
    else print_type(&context.types, type_index, lines);
}

// type NAME...: one answer per name; "type -" reads the names from standard input, one a line.
int run_type(PdbDumpContext& context, int argc, char** argv, std::vector<std::string>& lines, bool& unsorted) {
    unsorted = true;
    if (argc < 1) {
        fprintf(stderr, "usage: pdbdump FILE.pdb type NAME... | -\n");
        return 2;
    }
    if (strcmp(argv[0], "-") != 0) {
        for (int i = 0; i < argc; ++i) look_up(context, argv[i], lines);
        return 0;
    }
    char name[4096];
    while (fgets(name, sizeof(name), stdin)) {
        name[strcspn(name, "\r\n")] = 0;
        look_up(context, name, lines);
    }
    return 0;
}

PDBDUMP_COMMAND("types", run_types);
PDBDUMP_COMMAND("type", run_type);

} // namespace
