// The pipes under load: four event clients and fifty command clients for thirty seconds against a debuggee
// that one client steps all the while. Every reply must be well formed, every event client must see every
// event in the same order, and the host's memory and handle counts must stay flat.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "protocol/command_table.h"
#include "protocol/proto_status.h"
#include "protocol/wire_cursor.h"

namespace {

const std::string kSource = KESTRUNE_PROTOCOL_TARGET_SOURCE;
constexpr DWORD kLoadMs = 30000;
constexpr int kCommandClients = 50;
constexpr int kEventClients = 4;
// How long a command client may wait for its turn to connect. Every pipe operation of fifty clients, the
// host and the debuggee goes through Wine's one server process, which keeps some clients waiting for
// many seconds on a busy machine.
constexpr DWORD kConnectPatienceMs = 60000;

// The longest wait for a connection and for a reply, for the test's report.
std::atomic<DWORD> g_longest_open{0}, g_longest_reply{0};

void NoteWait(std::atomic<DWORD>* longest, DWORD start) {
    DWORD took = GetTickCount() - start;
    DWORD seen = longest->load();
    while (took > seen && !longest->compare_exchange_weak(seen, took)) {
    }
}

// A command client of the test's own: one connection, one request and one reply at a time.
class Connection {
public:
    explicit Connection(const std::string& name) : name_(name) {}
    ~Connection() { close(); }
    // Connects; false when the pipe refused the client or kept it waiting too long. Gives up without a
    // failure (true, not connected) once the load ends.
    bool open(const std::atomic<bool>& stop) {
        std::string path = "\\\\.\\pipe\\" + name_;
        // Forty-nine clients race for the one listening instance, and a wait for it does not reserve it:
        // a client tries again for as long as a starved one would still count as served.
        DWORD start = GetTickCount();
        for (;;) {
            NoteWait(&g_longest_open, start);
            pipe_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe_ != INVALID_HANDLE_VALUE) break;
            if (GetLastError() != ERROR_PIPE_BUSY || GetTickCount() - start > kConnectPatienceMs) return false;
            if (stop) return true;
            WaitNamedPipeA(path.c_str(), 1000);
        }
        DWORD mode = PIPE_READMODE_MESSAGE;
        return pipe_ != INVALID_HANDLE_VALUE && SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr);
    }
    void close() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    // Sends the request and returns the reply; empty when the connection failed.
    std::vector<u8> transact(const std::vector<u8>& request) {
        DWORD done = 0, start = GetTickCount();
        if (!WriteFile(pipe_, request.data(), static_cast<DWORD>(request.size()), &done, nullptr)) return {};
        std::vector<u8> reply(kProtoMessageMax + 16);
        if (!ReadFile(pipe_, reply.data(), static_cast<DWORD>(reply.size()), &done, nullptr)) return {};
        reply.resize(done);
        NoteWait(&g_longest_reply, start);
        return reply;
    }

private:
    std::string name_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

std::vector<u8> Request(u16 id, std::initializer_list<u8> fields = {}) {
    std::vector<u8> bytes = {static_cast<u8>(id), static_cast<u8>(id >> 8)};
    bytes.insert(bytes.end(), fields);
    return bytes;
}

bool SkipFields(WireCursor* c, const ProtoFieldSpec* fields, u32 count);

bool SkipValue(WireCursor* c, ProtoFieldType type) {
    u8 b;
    u16 h;
    u32 w;
    i32 i;
    u64 q;
    WireString s;
    switch (type) {
    case kFieldU8:
    case kFieldBool: return WireReadU8(c, &b);
    case kFieldU16: return WireReadU16(c, &h);
    case kFieldU32: return WireReadU32(c, &w);
    case kFieldI32: return WireReadI32(c, &i);
    case kFieldU64: return WireReadU64(c, &q);
    case kFieldString: return WireReadString(c, &s);
    case kFieldBreakpoint: {
        u8 kind;
        if (!WireReadU32(c, &w) || !WireReadU8(c, &b) || !WireReadString(c, &s) || !WireReadString(c, &s) ||
            !WireReadU8(c, &kind))
            return false;
        switch (kind) {
        case 1: return WireReadString(c, &s) && WireReadU32(c, &w);
        case 2: return WireReadString(c, &s) && WireReadU32(c, &w);
        case 3: return WireReadU64(c, &q);
        case 4: return WireReadString(c, &s) && WireReadU8(c, &b) && WireReadU8(c, &b);
        default: return kind == 0;
        }
    }
    }
    return false;
}

bool SkipFields(WireCursor* c, const ProtoFieldSpec* fields, u32 count) {
    for (u32 i = 0; i < count; i++) {
        if (!fields[i].group) {
            if (!SkipValue(c, fields[i].type)) return false;
            continue;
        }
        u32 elements = 0;
        if (fields[i].type == kFieldU8) {
            u8 n;
            if (!WireReadU8(c, &n)) return false;
            elements = n;
        } else {
            u16 n;
            if (!WireReadU16(c, &n)) return false;
            elements = n;
        }
        for (u32 e = 0; e < elements; e++) {
            if (!SkipFields(c, fields + i + 1, fields[i].group)) return false;
        }
        i += fields[i].group;
    }
    return true;
}

// A reply is well formed when its status is one of the table's and, for a success, its fields are the
// command's exactly; a failure is the status alone (or with the u32 0 of the commands that keep it).
bool WellFormed(u16 id, const std::vector<u8>& reply, u16* out_status) {
    std::vector<u8> bytes = reply;
    WireCursor c = WireCursorOver(bytes.data(), static_cast<u32>(bytes.size()));
    u16 status;
    if (!WireReadU16(&c, &status) || status < 1 || status > 11) return false;
    *out_status = status;
    const ProtoCommandInfo* command = ProtoFindCommand(id);
    if (status == kProtoSuccess) return SkipFields(&c, command->reply, command->reply_count) && WireCursorLeft(&c) == 0;
    u32 tail = command->failure_has_u32 && status != kProtoReplyTooLarge ? 4 : 0;
    return WireCursorLeft(&c) == tail;
}

struct HostStats {
    u64 handles;
    u64 private_bytes;
};

HostStats Stats(PipeServer* server) {
    std::string line = server->control("stats");
    return HostStats{StatsValue(line, "handles"), StatsValue(line, "private")};
}

TEST(PipeLoad, FourEventClientsAndFiftyCommandClientsAgainstASteppingDebuggee) {
    PipeServer server("load", HostCommandLine());
    ASSERT_TRUE(server.started);
    std::vector<std::unique_ptr<EventListener>> listeners;
    for (int i = 0; i < kEventClients; i++) {
        listeners.push_back(std::make_unique<EventListener>(&server));
        ASSERT_TRUE(listeners.back()->started);
    }
    ASSERT_TRUE(server.wait_clients(kEventClients));

    // The stepper stopped in its loop, its breakpoint gone: from here every step is one resume and one stop.
    ScriptClient setup(&server);
    ASSERT_TRUE(setup.started);
    std::string target = build_path("targets\\proto_target.exe");
    ASSERT_EQ(ScriptClient::status(setup.send("ADD_SESSION_CONFIG " + Word(target) + " stepper \"\" \"\" 0 1")), 1);
    std::string line = std::to_string(MarkerLine(kSource, "step_body"));
    std::vector<std::string> added = setup.send("ADD_BREAKPOINT_AT_FILENAME_LINE " + Word(kSource) + " " + line + " \"\"");
    std::string breakpoint = ScriptClient::field(added, "breakpoint_id");
    ASSERT_EQ(ScriptClient::status(setup.send("START_DEBUGGING 0")), 1);
    ASSERT_GE(listeners[0]->wait_for("BREAKPOINT_HIT"), 0) << server.log();
    ASSERT_EQ(ScriptClient::status(setup.send("DELETE_BREAKPOINT " + breakpoint)), 1);
    size_t events_before = listeners[0]->events().size();
    for (auto& l : listeners) ASSERT_GE(l->wait_for("BREAKPOINT_REMOVED"), 0);

    std::atomic<bool> stop{false};
    std::atomic<u32> malformed{0}, broken{0}, replies{0};
    std::atomic<u32> steps{0};
    std::vector<std::thread> threads;
    // The first broken connection's place and error, for the failure message.
    std::mutex broke_mutex;
    std::string first_break;
    auto Broke = [&](const char* where) {
        DWORD error = GetLastError();
        std::lock_guard<std::mutex> lock(broke_mutex);
        if (broken++ == 0) first_break = std::string(where) + " (error " + std::to_string(error) + ")";
    };

    // The stepping client: step over, then wait for the stop by asking for the target's state.
    threads.emplace_back([&] {
        Connection c(server.name);
        if (!c.open(stop)) {
            Broke("open");
            return;
        }
        while (!stop) {
            std::vector<u8> reply = c.transact(Request(KSTR_COMMAND_STEP_OVER_BY_LINE));
            u16 status = 0;
            if (reply.empty()) {
                Broke("reply");
                return;
            }
            if (!WellFormed(KSTR_COMMAND_STEP_OVER_BY_LINE, reply, &status)) malformed++;
            if (status == kProtoSuccess) steps++;
            for (;;) {
                std::vector<u8> state = c.transact(Request(KSTR_COMMAND_GET_TARGET_STATE));
                if (state.size() != 4) {
                    Broke("state reply");
                    return;
                }
                if (state[2] == kstr_TargetState_Suspended) break;
                Sleep(1);
            }
        }
    });

    // The others ask everything else; every few requests a client leaves and connects again.
    const std::vector<std::pair<u16, std::vector<u8>>> requests = {
        {KSTR_COMMAND_GET_TARGET_STATE, {}},
        {KSTR_COMMAND_GET_BREAKPOINTS, {}},
        {KSTR_COMMAND_GET_SESSION_CONFIGS, {}},
        {KSTR_COMMAND_GET_OPEN_FILES, {}},
        {KSTR_COMMAND_GET_CURRENT_FILE, {}},
        {KSTR_COMMAND_GET_IS_SESSION_MODIFIED, {}},
        {KSTR_COMMAND_GET_SESSION_FILENAME, {}},
        {KSTR_COMMAND_GET_WATCHES, {3}},
        {KSTR_COMMAND_GET_BREAKPOINT, {0xFF, 0xFF, 0, 0}},
        {KSTR_COMMAND_GET_WINDOW_POS, {}},
        {613, {}},
    };
    for (int t = 0; t < kCommandClients - 1; t++) {
        threads.emplace_back([&, t] {
            Connection c(server.name);
            u32 n = static_cast<u32>(t);
            while (!stop) {
                if (!c.open(stop)) {
                    Broke("open");
                    return;
                }
                for (int i = 0; i < 40 && !stop; i++, n++) {
                    const auto& r = requests[n % requests.size()];
                    std::vector<u8> request = Request(r.first);
                    request.insert(request.end(), r.second.begin(), r.second.end());
                    std::vector<u8> reply = c.transact(request);
                    if (reply.empty()) {
                        Broke("reply");
                        return;
                    }
                    u16 status = 0;
                    bool ok = r.first == 613 ? reply == std::vector<u8>{4, 0} : WellFormed(r.first, reply, &status);
                    if (!ok) malformed++;
                    replies++;
                }
                c.close();
            }
        });
    }

    Sleep(5000);
    HostStats warm = Stats(&server);
    Sleep(kLoadMs - 5000);
    stop = true;
    for (std::thread& t : threads) t.join();
    // The last step's stop settles.
    ScriptClient check(&server);
    for (int i = 0; i < 200 && ScriptClient::field(check.send("GET_TARGET_STATE"), "state") != "2"; i++) Sleep(50);
    Sleep(1000);
    HostStats end = Stats(&server);

    EXPECT_EQ(broken.load(), 0u) << first_break;
    EXPECT_EQ(malformed.load(), 0u);
    EXPECT_GT(replies.load(), 2000u);
    EXPECT_GT(steps.load(), 50u);
    printf("longest wait for a connection %lu ms, for a reply %lu ms\n", g_longest_open.load(), g_longest_reply.load());
    printf("replies %u, steps %u, handles %llu -> %llu, private %llu -> %llu\n", replies.load(), steps.load(),
           static_cast<unsigned long long>(warm.handles), static_cast<unsigned long long>(end.handles),
           static_cast<unsigned long long>(warm.private_bytes), static_cast<unsigned long long>(end.private_bytes));
    // Flat: what a few connections in passing hold, not what thousands of them would have left behind.
    EXPECT_LE(end.handles, warm.handles + 20);
    EXPECT_LE(end.private_bytes, warm.private_bytes + (8u << 20));

    // Every event client saw the same events, one resume and one stop for every step.
    std::vector<std::string> first = listeners[0]->events();
    first.erase(first.begin(), first.begin() + static_cast<long>(events_before));
    u32 resumed = 0, stopped = 0;
    for (const std::string& e : first) {
        if (e.find("TARGET_RESUMED") != std::string::npos) resumed++;
        if (e.find("SOURCE_SHOWN") != std::string::npos && e.find("reason=8") != std::string::npos) stopped++;
    }
    EXPECT_EQ(resumed, steps.load());
    EXPECT_EQ(stopped, steps.load());
    for (int i = 1; i < kEventClients; i++) {
        std::vector<std::string> other = listeners[i]->events();
        other.erase(other.begin(), other.begin() + static_cast<long>(events_before));
        EXPECT_EQ(other, first) << "event client " << i;
    }
    EXPECT_EQ(server.log().find("[ERROR]"), std::string::npos);
}

} // namespace
