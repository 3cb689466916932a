// Watches and type names at a stop:
//     watch <expression>   -> "watch <n> <expression>" and its tree; the same at every later stop
//     unwatch <n>          -> "ok"
//     expand <depth>       -> "ok": the levels of children shown below each watch (1 at the start)
//     type <expression>    -> "type <C declaration>" or "! <error text>"
// A tree is one line per value, indented two spaces per level below the watch line:
//     <name> = <value> : <type>[ <flag>...]
// flags: changed, unreadable, capped, notcurrent, frozen, and expandable for a value whose children
// are below the depth shown.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/watch_interface.h"
#include "expr/type_name_format.h"
#include "expr/value_record.h"
#include "kdrive.h"
#include "symbols/cv_basic_types.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

constexpr u32 kMaxExpandDepth = 16;
constexpr u32 kMaxWatches = 256;
constexpr u64 kStreamCapacity = 4u << 20;
constexpr DWORD kResultWaitMs = 10000;
constexpr u64 kTypeUserValue = 0; // the temporary watch of a type request; watches count from 1

struct KdriveWatch {
    u32 number;
    WatchExpression* watch;
    std::string text;
    bool fresh; // a result arrived for the stop being reported
    WatchResult result;
    std::string error; // an error result's text, copied before the ring wraps
};

u32 g_run_number = 0; // the run the watches belong to
std::vector<KdriveWatch> g_watches;
u32 g_next_number = 1;
u32 g_depth = 1;
// The watch whose first result is awaited outside a stop report (a new watch, a type request).
WatchExpression* g_awaited = nullptr;
bool g_awaited_fresh = false;
WatchResult g_awaited_result;
std::string g_awaited_error;

void forget_old_run(KdriveContext& k) {
    // Watches of an ended run went with its engine state: none is shown or handed back again.
    if (g_run_number == k.run_number) return;
    g_watches.clear();
    g_run_number = k.run_number;
}

// kdrive asks for every node down to the levels that expand asks for (bounded by the nesting limit).
bool expand_every_node(WatchExpression*, u32, u64, u64) { return true; }

void on_watch_event(KdriveContext& k, const EngineEvent& event) {
    WatchResult result;
    memcpy(&result, &event.location, sizeof(result));
    std::string error;
    if (result.kind == kWatchResultError && result.error.text) error = result.error.text;
    WatchExpression* watch = reinterpret_cast<WatchExpression*>(event.argument);
    if (watch == g_awaited) {
        g_awaited_fresh = true;
        g_awaited_result = result;
        g_awaited_error = error;
    }
    // Only results that follow the stop being waited for count as that stop's.
    if (!k.stop.seen) return;
    for (KdriveWatch& w : g_watches) {
        if (w.watch != watch) continue;
        w.fresh = true;
        w.result = result;
        w.error = error;
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "?" : text;
}

std::string flag_words(u32 flags, bool children_hidden) {
    std::string words;
    if (flags & kVrecFlagChanged) words += " changed";
    if (flags & kVrecFlagUnreadable) words += " unreadable";
    if (flags & kVrecFlagCapped) words += " capped";
    if (flags & kVrecFlagNotCurrent) words += " notcurrent";
    if (flags & kVrecFlagFrozen) words += " frozen";
    if (children_hidden && (flags & kVrecFlagExpandable)) words += " expandable";
    return words;
}

std::string hex_text(u64 value) {
    char text[24];
    snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string node_value(const ReadNode& node) {
    if (node.kind == kVrecNoType) return "?";
    if (node.kind == kVrecVoid) return "void";
    if (node.kind < 0x1000) {
        if (node.flags & kVrecFlagUnreadable) return "?";
        return vrec_basic_value_text(node.kind, node.bytes.data(), node.bytes.size());
    }
    switch (node.kind) {
    case kVrecEnum:
        if (!node.enumerator.empty()) return node.enumerator;
        return node.is_signed ? std::to_string(static_cast<i64>(node.value)) : std::to_string(node.value);
    // A pointer's preview starts with its value.
    case kVrecPointer: return node.preview.empty() ? hex_text(node.value) : node.preview;
    case kVrecFunctionPointer: return hex_text(node.value);
    case kVrecBitfield:
        return node.is_signed ? std::to_string(static_cast<i64>(node.value)) : std::to_string(node.value);
    case kVrecSimd16:
    case kVrecSimd32:
    case kVrecSimd64: return vrec_basic_value_text(0, node.bytes.data(), node.bytes.size());
    default: return node.preview.empty() ? "{}" : node.preview;
    }
}

void print_node(const ReadNode& node, const std::string& name, u32 level) {
    bool hidden = level >= g_depth || node.children.empty();
    std::string line(2 * (level + 1), ' ');
    if (node.kind == kVrecErrorText) {
        // A value that is not there, such as a variable outside the code where it lives.
        line += name + " ! " + node.text;
    } else {
        line += name + " = " + node_value(node);
        if (!node.text.empty()) line += " : " + trimmed(node.text);
        line += flag_words(node.flags, hidden);
    }
    kdrive_print("%s", line.c_str());
    if (level >= g_depth) return;
    for (size_t i = 0; i < node.children.size(); i++) {
        const ReadNode& child = node.children[i];
        std::string child_name = child.name;
        if (child_name.empty()) child_name = node.kind == kVrecPointer ? "*" : "[" + std::to_string(i) + "]";
        print_node(child, child_name, level + 1);
    }
}

void print_result(KdriveContext& k, WatchExpression* watch, const std::string& text, const WatchResult& result,
                  const std::string& error) {
    std::string indent = "  ";
    switch (result.kind) {
    case kWatchResultValue: {
        static std::vector<u8> stream(kStreamCapacity);
        // Only the levels printed are expanded: each level is one nesting, the root being at 1.
        vrec_set_expand_nesting_limit(static_cast<i32>(g_depth));
        u64 size = vrec_emit_watch_item(k.state, watch, &result, stream.data(), stream.size());
        // The root has node id 0, so it carries a preview.
        ReadStream read = vrec_read_stream(stream.data(), size, true);
        if (!read.error.empty() || read.roots.empty()) {
            kdrive_print("%s%s ! unreadable stream %s", indent.c_str(), text.c_str(), read.error.c_str());
            return;
        }
        print_node(read.roots[0], text, 0);
        if (read.truncated) kdrive_print("%s(cut)", indent.c_str());
        return;
    }
    case kWatchResultImmediate: {
        u32 type = result.immediate.type_index;
        std::string value;
        if (type == kCvReal32 || type == kCvReal64) {
            char number[40];
            snprintf(number, sizeof(number), "%g", result.immediate.floating);
            value = number;
        } else {
            u64 bits = result.immediate.bits;
            u64 size = cv_basic_size(type);
            value = vrec_basic_value_text(static_cast<u16>(type), reinterpret_cast<const u8*>(&bits),
                                          size && size <= 8 ? size : 8);
        }
        const char* name = cv_type_name_text(nullptr, type);
        kdrive_print("%s%s = %s : %s", indent.c_str(), text.c_str(), value.c_str(), name ? name : "?");
        return;
    }
    case kWatchResultEnumerator: {
        char name[256] = "";
        ValueDescriptor d = descriptor_make(result.enumerator.module_handle, 0, kDescriptorType,
                                            result.enumerator.enum_type);
        if (engine_get_enum_value_name(k.state, d, static_cast<i32>(result.enumerator.value), name, sizeof(name)) != 0)
            snprintf(name, sizeof(name), "%d", static_cast<i32>(result.enumerator.value));
        char type[256] = "";
        engine_get_type_name(k.state, d, type, sizeof(type));
        kdrive_print("%s%s = %s : %s", indent.c_str(), text.c_str(), name, type);
        return;
    }
    case kWatchResultError: kdrive_print("%s%s ! %s", indent.c_str(), text.c_str(), error.c_str()); return;
    default: kdrive_print("%s%s = (result kind %u)", indent.c_str(), text.c_str(), result.kind); return;
    }
}

void print_watch(KdriveContext& k, const KdriveWatch& w) {
    kdrive_print("watch %u %s", w.number, w.text.c_str());
    if (!w.fresh) {
        kdrive_print("  %s ! no result", w.text.c_str());
        return;
    }
    print_result(k, w.watch, w.text, w.result, w.error);
}

// Pumps until the test holds or the wait runs out.
template <typename Done>
bool wait_for(KdriveContext& k, Done done) {
    DWORD start = GetTickCount();
    for (;;) {
        kdrive_pump(k);
        if (done()) return true;
        if (k.ended || GetTickCount() - start >= kResultWaitMs) return false;
        WaitForSingleObject(k.notified, 20);
    }
}

void report_watches(KdriveContext& k) {
    forget_old_run(k);
    if (g_watches.empty()) return;
    wait_for(k, [] {
        for (const KdriveWatch& w : g_watches)
            if (!w.fresh) return false;
        return true;
    });
    for (KdriveWatch& w : g_watches) {
        print_watch(k, w);
        w.fresh = false;
    }
}

void install_hooks() {
    kdrive_watch_event_hook = on_watch_event;
    kdrive_stop_hook = report_watches;
    vrec_set_expand_hook(expand_every_node);
}

// Adds a watch and waits for its first result when the target is stopped; false: the error is printed.
bool add_and_await(KdriveContext& k, const char* text, u64 user_value, WatchExpression** out) {
    install_hooks();
    forget_old_run(k);
    g_awaited_fresh = false;
    u32 result = engine_add_watch(k.state, text, user_value, out);
    if (result != 0) {
        kdrive_error(result);
        return false;
    }
    g_awaited = *out;
    if (kdrive_is_stopped(k)) wait_for(k, [] { return g_awaited_fresh; });
    g_awaited = nullptr;
    return true;
}

void run_watch(KdriveContext& k, int argc, char**, const char* rest) {
    if (argc == 0 || g_watches.size() >= kMaxWatches) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    KdriveWatch w = {};
    w.number = g_next_number;
    w.text = rest;
    if (!add_and_await(k, rest, w.number, &w.watch)) return;
    g_next_number++;
    w.fresh = g_awaited_fresh;
    w.result = g_awaited_result;
    w.error = g_awaited_error;
    if (w.fresh)
        print_watch(k, w);
    else
        kdrive_print("watch %u %s", w.number, w.text.c_str());
    w.fresh = false;
    g_watches.push_back(w);
}
KDRIVE_COMMAND("watch", run_watch);

void run_unwatch(KdriveContext& k, int argc, char** argv, const char*) {
    u32 number = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &number)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    forget_old_run(k);
    for (size_t i = 0; i < g_watches.size(); i++) {
        if (g_watches[i].number != number) continue;
        u32 result = engine_remove_watch(k.state, g_watches[i].watch);
        if (result != 0) {
            kdrive_error(result);
            return;
        }
        g_watches.erase(g_watches.begin() + static_cast<std::ptrdiff_t>(i));
        kdrive_print("ok");
        return;
    }
    kdrive_error(kResultBadArgument);
}
KDRIVE_COMMAND("unwatch", run_unwatch);

void run_expand(KdriveContext&, int argc, char** argv, const char*) {
    u32 depth = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &depth) || depth > kMaxExpandDepth) {
        kdrive_print("error");
        return;
    }
    g_depth = depth;
    kdrive_print("ok");
}
KDRIVE_COMMAND("expand", run_expand);

// The type of what a value stands for, as the type-name formatter writes it.
std::string result_type_name(KdriveContext& k, const WatchResult& result) {
    char name[512] = "";
    if (result.kind == kWatchResultValue) {
        ValueDescriptor d = descriptor_make(result.value.module_handle, 0, kDescriptorType, result.value.type_index);
        if (engine_get_type_name(k.state, d, name, sizeof(name)) != 0) return "?";
        // An address is a pointer chain over the type, a count an array view of it.
        std::string text = trimmed(name);
        u32 view = result.value.view & kWatchViewMask;
        u32 n = result.value.view & ~u32(kWatchViewMask) & 0xFFFF;
        if (view == kWatchViewPointerChain)
            for (u32 i = 0; i < n; i++) text += " *";
        if (view == kWatchViewArray) text += " [" + std::to_string(n) + "]";
        return text;
    }
    if (result.kind == kWatchResultEnumerator) {
        ValueDescriptor d = descriptor_make(result.enumerator.module_handle, 0, kDescriptorType,
                                            result.enumerator.enum_type);
        if (engine_get_type_name(k.state, d, name, sizeof(name)) != 0) return "?";
        return name;
    }
    if (result.kind == kWatchResultImmediate) {
        const char* text = cv_type_name_text(nullptr, result.immediate.type_index);
        return text ? text : "?";
    }
    return "?";
}

void run_type(KdriveContext& k, int argc, char**, const char* rest) {
    if (argc == 0) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    if (!kdrive_is_stopped(k)) {
        kdrive_error(kResultTargetNotSuspended);
        return;
    }
    WatchExpression* watch = nullptr;
    if (!add_and_await(k, rest, kTypeUserValue, &watch)) return;
    if (!g_awaited_fresh)
        kdrive_print("! no result");
    else if (g_awaited_result.kind == kWatchResultError)
        kdrive_print("! %s", g_awaited_error.c_str());
    else
        kdrive_print("type %s", trimmed(result_type_name(k, g_awaited_result)).c_str());
    engine_remove_watch(k.state, watch);
}
KDRIVE_COMMAND("type", run_type);

} // namespace
