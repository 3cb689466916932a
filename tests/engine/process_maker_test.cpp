// The process maker: its requests as written and as checked, the programs it makes for the engine (the
// debugger's children, on its debug object, given the launch's texts), and how the engine goes on without it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "engine/interface/run_interface.h"
#include "engine/run/process_maker_request.h"
#include "engine_test_support.h"

namespace {

// Finds the maker from a debuggee's path by dropping the last two parts and appending the app
// folder: "C:\b\targets\x" loses "\x", then "\targets", leaving "C:\b". Each char is widened on
// its own, so only plain ASCII paths carry over unchanged.
std::wstring maker_path() {
    std::string targets = debuggee_path("x");
    // <build>\targets\x -> <build>\app\kestrune_process_maker.exe
    std::string build = targets.substr(0, targets.find_last_of('\\'));
    build = build.substr(0, build.find_last_of('\\'));
    std::string path = build + "\\app\\kestrune_process_maker.exe";
    return std::wstring(path.begin(), path.end());
}

// The size is asked first; a size of 0 means the request would pass the limit, and then nothing is
// written and the vector comes back empty.
std::vector<u8> written(u64 object, const wchar_t* exe, const wchar_t* line, const wchar_t* environment,
                        const wchar_t* directory) {
    u64 size = process_maker_request_size(exe, line, environment, directory);
    std::vector<u8> bytes(size);
    // The write must report the very size that was asked, or the request and its measure disagree.
    if (size) EXPECT_EQ(process_maker_write_request(bytes.data(), object, exe, line, environment, directory), size);
    return bytes;
}

// Scans a snapshot of every process for the pid; a pid missing from the snapshot gives 0.
DWORD parent_of(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == pid) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

// Collects the output texts in the order of_kind gives them, which is how the tests index them by
// position.
std::vector<std::string> texts_of(const DebugRun& run) {
    std::vector<std::string> texts;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) texts.push_back(e->text);
    return texts;
}

// The test's own process id is part of the name, so parallel test processes keep separate logs.
// Example: "maker_events" with pid 4100 gives "<temp>maker_events4100.log".
std::string event_log_path(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + name + std::to_string(GetCurrentProcessId()) + ".log";
    // The log is deleted first, so the later read sees only this run's lines.
    DeleteFileA(path.c_str());
    return path;
}

// Reads in binary 4 KB chunks; a file that cannot be opened gives an empty string.
std::string whole_file(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) text.append(chunk, n);
        fclose(f);
    }
    return text;
}

} // namespace

TEST(ProcessMakerRequest, WrittenRequestReadsBack) {
    // The literal adds its own NUL, so the block is 11 units ending in two NULs, and sizeof covers
    // all of them for the memcmp.
    const wchar_t environment[] = L"A=1\0B=two\0";
    std::vector<u8> bytes = written(0x1234, L"Z:\\x\\prog.exe", L"\"Z:\\x\\prog.exe\" -v", environment, L"Z:\\x");
    ProcessMakerRequestView view = {};
    ASSERT_EQ(process_maker_check_request(bytes.data(), bytes.size(), &view), 0u);
    EXPECT_EQ(view.debug_object, 0x1234u);
    EXPECT_STREQ(view.executable, L"Z:\\x\\prog.exe");
    EXPECT_STREQ(view.command_line, L"\"Z:\\x\\prog.exe\" -v");
    EXPECT_EQ(memcmp(view.environment, environment, sizeof(environment)), 0);
    EXPECT_STREQ(view.directory, L"Z:\\x");

    // No command line, no folder, and a block without a string: the maker gets none and an empty block.
    bytes = written(8, L"p.exe", nullptr, L"", nullptr);
    ASSERT_EQ(process_maker_check_request(bytes.data(), bytes.size(), &view), 0u);
    EXPECT_EQ(view.command_line, nullptr);
    EXPECT_EQ(view.directory, nullptr);
    EXPECT_EQ(view.environment[0], 0);
    EXPECT_EQ(view.environment[1], 0);

    // Past the limit nothing is written: the debugger makes such a program itself.
    std::wstring huge(kProcessMakerMaxRequestBytes / 2, L'x');
    EXPECT_EQ(process_maker_request_size(L"p.exe", huge.c_str(), L"", nullptr), 0u);
}

TEST(ProcessMakerRequest, MalformedRequestsAreRefused) {
    const wchar_t environment[] = L"A=1\0B=2\0";
    const std::vector<u8> good = written(4, L"p.exe", L"p -v", environment, L"Z:\\d");
    struct Case {
        const char* what;
        void (*change)(std::vector<u8>&);
    };
    // Texts in order: "p.exe" (6 units), "p -v" (5), the block (9), "Z:\d" (5).
    static const Case cases[] = {
        {"another magic", [](std::vector<u8>& b) { reinterpret_cast<ProcessMakerRequestHeader*>(b.data())->magic++; }},
        {"a size larger than the bytes", [](std::vector<u8>& b) {
             // One unit more than the bytes handed to the check.
             reinterpret_cast<ProcessMakerRequestHeader*>(b.data())->size += 2; }},
        {"counts that pass the size", [](std::vector<u8>& b) {
             // The unit counts now reach one unit past the end that size gives.
             reinterpret_cast<ProcessMakerRequestHeader*>(b.data())->directory_units += 1; }},
        {"counts that wrap around", [](std::vector<u8>& b) {
             // If the counts are summed in 32 bits, 0x80000000 plus 0x80000005 wraps to 5, which
             // would look like a small request.
             auto* h = reinterpret_cast<ProcessMakerRequestHeader*>(b.data());
             h->executable_units = 0x80000000u;
             h->command_line_units = 0x80000000u + 5; }},
        {"no executable", [](std::vector<u8>& b) {
             auto* h = reinterpret_cast<ProcessMakerRequestHeader*>(b.data());
             // The executable's 6 units move to the command line, so the total still matches and
             // only the missing executable is wrong.
             h->executable_units = 0;
             h->command_line_units += 6; }},
        {"an executable without its NUL", [](std::vector<u8>& b) {
             // Unit 5 is the executable's NUL.
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[5] = L'x'; }},
        {"a NUL inside the executable", [](std::vector<u8>& b) {
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[2] = 0; }},
        {"a command line without its NUL", [](std::vector<u8>& b) {
             // Unit 10 (6 + 4) is the command line's NUL.
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[6 + 4] = L'x'; }},
        {"a block without its final NUL", [](std::vector<u8>& b) {
             // Unit 19 (11 + 8) is the block's final NUL.
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[11 + 8] = L'x'; }},
        {"an empty string inside the block", [](std::vector<u8>& b) {
             // Unit 11 is the block's first unit, so the block now opens with an empty string.
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[11] = 0; }},
        {"an empty folder", [](std::vector<u8>& b) {
             // The block takes four more units, so a folder count of 1 covers only the folder's
             // NUL at unit 24. Unit 23 is zeroed so the longer block still ends in a NUL.
             auto* h = reinterpret_cast<ProcessMakerRequestHeader*>(b.data());
             h->environment_units += 4;
             h->directory_units = 1;
             reinterpret_cast<wchar_t*>(&b[sizeof(ProcessMakerRequestHeader)])[11 + 9 + 3] = 0; }},
        {"a size over the limit", [](std::vector<u8>& b) {
             reinterpret_cast<ProcessMakerRequestHeader*>(b.data())->size = kProcessMakerMaxRequestBytes + 2; }},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of the good request, so each refusal comes from one
        // change alone.
        std::vector<u8> bytes = good;
        c.change(bytes);
        ProcessMakerRequestView view = {};
        EXPECT_EQ(process_maker_check_request(bytes.data(), bytes.size(), &view), 1u) << c.what;
    }
    ProcessMakerRequestView view = {};
    // The unchanged request passes, so the refusals above come from the changes.
    EXPECT_EQ(process_maker_check_request(good.data(), good.size(), &view), 0u);
    // One unit short of the full request.
    EXPECT_EQ(process_maker_check_request(good.data(), good.size() - 2, &view), 1u) << "cut short";
    EXPECT_EQ(process_maker_check_request(good.data(), 10, &view), 1u) << "shorter than a header";
}

// First: once a maker runs, a start is answered by it.
TEST(ProcessMaker, MissingMakerIsSaid) {
    // Gtest runs tests in file order unless told to shuffle, so this runs before any maker is
    // started and the missing file is reported.
    EXPECT_EQ(engine_start_process_maker(L"Z:\\no\\such\\folder\\kestrune_process_maker.exe"), 5u);
    EXPECT_EQ(engine_start_process_maker(nullptr), 1u);
    // An id of 0 means no maker runs.
    EXPECT_EQ(engine_process_maker_id(), 0u);
}

TEST(ProcessMaker, MakesTheProgramAsTheDebuggerWould) {
    std::string log = event_log_path("maker_events");
    // Set before the maker and the launches, and read back from the file at the end.
    _putenv_s("KESTRUNE_EVENT_LOG", log.c_str());
    ASSERT_EQ(engine_start_process_maker(maker_path().c_str()), 0u);
    u32 maker = engine_process_maker_id();
    ASSERT_NE(maker, 0u);
    // The maker is a child of the test process.
    EXPECT_EQ(parent_of(maker), GetCurrentProcessId());

    // The folder, the command line and the environment are the launch's; the program is ours, with a console of
    // its own, and runs to its end as one made by the debugger itself.
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string directory(folder);
    // Drops the trailing backslash except on a root: "C:\Temp\" becomes "C:\Temp", "C:\" stays,
    // matching the cwd the program prints.
    if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
    DebugRun run;
    std::string exe = debuggee_path("engine_output.exe");
    EnvironmentPair pair = {"_NO_DEBUG_HEAP", "5"};
    ASSERT_EQ(run.launch(exe.c_str(), "first \"second word\"", &pair, 1, 1, directory.c_str()), 0u);
    // The program's parent is the test process although the maker made it; the maker holds a
    // handle to its parent with process-creation access.
    EXPECT_EQ(parent_of(run.process_id), GetCurrentProcessId());
    EXPECT_EQ(run.run_to_exit(), 7u);
    std::vector<std::string> texts = texts_of(run);
    ASSERT_GE(texts.size(), 9u);
    EXPECT_EQ(texts[0], "alpha text\n");
    EXPECT_EQ(texts[5], "heap=5");
    EXPECT_EQ(texts[6], "console=own");
    // Compared without case, as Windows paths are.
    EXPECT_EQ(_stricmp(texts[7].c_str(), ("cwd=" + directory).c_str()), 0) << texts[7];
    EXPECT_EQ(texts[8], "command=\"" + exe + "\" first \"second word\"");
    run.finish();

    // Without a folder or variables the program gets the debugger's.
    DebugRun plain;
    ASSERT_EQ(plain.launch(exe.c_str()), 0u);
    EXPECT_EQ(plain.run_to_exit(), 7u);
    texts = texts_of(plain);
    ASSERT_GE(texts.size(), 8u);
    char own[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, own);
    EXPECT_EQ(_stricmp(texts[7].c_str(), (std::string("cwd=") + own).c_str()), 0) << texts[7];
    plain.finish();

    // The engine's event log says which made each program.
    std::string trace = whole_file(log);
    // The last line of the log that matches both texts wins. The spaces around the pid keep pid 12
    // from matching a line about 123.
    for (u32 pid : {run.process_id, plain.process_id}) {
        std::string made;
        for (size_t at = 0, end; at < trace.size(); at = end + 1) {
            end = trace.find('\n', at);
            if (end == std::string::npos) end = trace.size();
            std::string line = trace.substr(at, end - at);
            if (line.find(" pid " + std::to_string(pid) + " ") != std::string::npos &&
                line.find("process made") != std::string::npos)
                made = line;
        }
        EXPECT_NE(made.find("process made by the process maker"), std::string::npos)
            << "program " << pid << ": " << made << "\n" << trace;
    }
    // Cleared so later tests write no event log.
    _putenv_s("KESTRUNE_EVENT_LOG", "");
    DeleteFileA(log.c_str());
}

TEST(ProcessMaker, GoneMakerLeavesTheLaunchToTheDebugger) {
    ASSERT_EQ(engine_start_process_maker(maker_path().c_str()), 0u);
    u32 maker = engine_process_maker_id();
    ASSERT_NE(maker, 0u);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, maker);
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(TerminateProcess(process, 9));
    // Waits until the maker has truly ended, so the launch below cannot reach it.
    ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
    CloseHandle(process);

    DebugRun run;
    ASSERT_EQ(run.launch(debuggee_path("engine_output.exe").c_str()), 0u);
    EXPECT_EQ(run.run_to_exit(), 7u);
    // After the launch the engine no longer reports the killed maker.
    EXPECT_EQ(engine_process_maker_id(), 0u);
    run.finish();

    // A maker started again serves the next launch.
    ASSERT_EQ(engine_start_process_maker(maker_path().c_str()), 0u);
    EXPECT_NE(engine_process_maker_id(), 0u);
    // A new process, not the killed one.
    EXPECT_NE(engine_process_maker_id(), maker);
    DebugRun again;
    ASSERT_EQ(again.launch(debuggee_path("engine_output.exe").c_str()), 0u);
    EXPECT_EQ(again.run_to_exit(), 7u);
}

// The maker started by hand, with pipes of the test's own: what it does with requests that are not.
struct HandStartedMaker {
    // Each field is closed by the destructor if still set.
    HANDLE requests = nullptr; // our write end
    HANDLE replies = nullptr;  // our read end
    PROCESS_INFORMATION info = {};

    bool start(const wchar_t* arguments_or_null) {
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        HANDLE requests_read, replies_write, parent;
        // Both pipes start inheritable; only the maker's ends should stay so.
        if (!CreatePipe(&requests_read, &requests, &inheritable, 0)) return false;
        if (!CreatePipe(&replies, &replies_write, &inheritable, 0)) return false;
        // An inheritable copy of the test's own process handle with process-creation access,
        // passed to the maker as its parent.
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &parent, PROCESS_CREATE_PROCESS,
                        TRUE, 0);
        // Our ends are made non-inheritable, so the maker holds no write end of its own request
        // pipe and sees the pipe end when we close ours.
        SetHandleInformation(requests, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(replies, HANDLE_FLAG_INHERIT, 0);
        std::wstring path = maker_path();
        wchar_t line[512];
        if (arguments_or_null)
            _snwprintf(line, 512, L"\"%ls\" %ls", path.c_str(), arguments_or_null);
        else
            _snwprintf(line, 512, L"\"%ls\" %llu %llu %llu", path.c_str(),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(requests_read)),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(replies_write)),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        BOOL made = CreateProcessW(path.c_str(), line, nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                                   &startup, &info);
        // Our copies of the maker's ends are closed once it is made, so each pipe breaks when its
        // other side goes.
        CloseHandle(requests_read);
        CloseHandle(replies_write);
        CloseHandle(parent);
        return made != 0;
    }
    bool send(const void* bytes, u64 size) {
        DWORD put = 0;
        // A partial write counts as a failure.
        return WriteFile(requests, bytes, static_cast<DWORD>(size), &put, nullptr) && put == size;
    }
    bool reply(ProcessMakerReply* out) {
        DWORD got = 0;
        // Only a whole reply struct counts.
        return ReadFile(replies, out, sizeof(*out), &got, nullptr) && got == sizeof(*out);
    }
    DWORD exit_code(DWORD wait_ms = 10000) {
        // A maker still running after the wait is reported as STILL_ACTIVE.
        if (WaitForSingleObject(info.hProcess, wait_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~HandStartedMaker() {
        if (info.hProcess) {
            // A maker still running is ended so it outlives no test.
            TerminateProcess(info.hProcess, 9);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        if (requests) CloseHandle(requests);
        if (replies) CloseHandle(replies);
    }
};

TEST(ProcessMakerService, RequestsThatAreNotAreAnsweredWithoutAProgram) {
    HandStartedMaker maker;
    ASSERT_TRUE(maker.start(nullptr));
    // Well formed, but the debug object is no handle of the maker's: refused, and the maker serves on.
    std::vector<u8> request = written(0x7ff0, L"C:\\windows\\system32\\cmd.exe", nullptr, L"", nullptr);
    ASSERT_TRUE(maker.send(request.data(), request.size()));
    ProcessMakerReply reply = {};
    ASSERT_TRUE(maker.reply(&reply));
    EXPECT_NE(reply.error, 0u);
    EXPECT_EQ(reply.process_id, 0u);
    // Texts that do not hold what the header says: refused, and the maker still serves.
    std::vector<u8> broken = request;
    // Unit 3 falls inside the executable, so a NUL there breaks the text the header measures.
    reinterpret_cast<wchar_t*>(&broken[sizeof(ProcessMakerRequestHeader)])[3] = 0;
    ASSERT_TRUE(maker.send(broken.data(), broken.size()));
    ASSERT_TRUE(maker.reply(&reply));
    EXPECT_EQ(reply.error, static_cast<u32>(ERROR_INVALID_PARAMETER));
    // A header that is none: refused, and the maker ends (what follows cannot be told from a request).
    ProcessMakerRequestHeader junk = {};
    // A wrong magic together with the largest size.
    junk.magic = 0x11223344;
    junk.size = 0xffffffffu;
    ASSERT_TRUE(maker.send(&junk, sizeof(junk)));
    ASSERT_TRUE(maker.reply(&reply));
    EXPECT_EQ(reply.error, static_cast<u32>(ERROR_INVALID_PARAMETER));
    // After a header it cannot trust, the maker ends with code 1.
    EXPECT_EQ(maker.exit_code(), 1u);
}

TEST(ProcessMakerService, EndsWithTheDebuggersPipe) {
    HandStartedMaker maker;
    ASSERT_TRUE(maker.start(nullptr));
    // Half a header, then the pipe ends: the maker ends quietly.
    u8 half[8] = {};
    // Eight bytes, too few for a header.
    ASSERT_TRUE(maker.send(half, sizeof(half)));
    // Closing our write end gives the maker end-of-pipe mid-header.
    CloseHandle(maker.requests);
    // Nulled so the destructor does not close the handle again.
    maker.requests = nullptr;
    EXPECT_EQ(maker.exit_code(), 0u);

    HandStartedMaker without;
    // Arguments that are not the three handle values; the maker ends with code 3.
    ASSERT_TRUE(without.start(L"12 x"));
    EXPECT_EQ(without.exit_code(), 3u);
}
