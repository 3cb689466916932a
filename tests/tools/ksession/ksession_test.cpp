// ksession dump on files the session writes: every section and record of the sample session, and
// where it stops in a damaged file.
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/files/session_file.h"
#include "session_file_sample.h"
#include "session_fixture.h"

namespace {

struct ToolRun {
    // Starts at ~0u so that a run whose process never started cannot pass for exit code 0.
    DWORD exit_code = ~0u;
    std::string out;
};

// Runs ksession with the arguments and collects what it writes to its standard output.
ToolRun RunKsession(const std::string& arguments) {
    ToolRun result;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return result;
    // The read end stays in this process; the child inherits only the write end.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // The tool's path is quoted so that spaces in it survive.
    std::string command = std::string("\"") + KESTRUNE_KSESSION + "\" " + arguments;
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
    // This process's write end is closed at once, or the read loop below would never see the end
    // of the pipe.
    CloseHandle(write);
    if (!started) {
        CloseHandle(read);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got) result.out.append(buffer, got);
    CloseHandle(read);
    WaitForSingleObject(process.hProcess, 30000);
    // If the 30 s wait ran out, this reads STILL_ACTIVE, not a real exit code.
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KsessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps the files of test programs running at the same time apart.
        path = std::string(temp) + "ksession_" + std::to_string(GetCurrentProcessId()) + ".kstr";
    }
    void TearDown() override {
        DeleteFileA(path.c_str());
        SessionTest::TearDown();
    }
    void Write(const std::vector<u8>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The dump without its first line, which names the file.
    std::string Records(const std::string& out) { return out.substr(out.find('\n') + 1); }
    std::string path;
};

TEST_F(KsessionTest, DumpsEverySectionAndRecordOfTheSample) {
    FillSampleSession(app);
    std::vector<u8> bytes = WriteSessionBytes(app);
    ASSERT_FALSE(bytes.empty());
    Write(bytes);
    ToolRun run = RunKsession("dump \"" + path + "\"");
    EXPECT_EQ(run.exit_code, 0u);
    // Only the first line is compared here: the file's path and its length in bytes as written.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "file " + path + ", " + std::to_string(bytes.size()) + " bytes");
    std::string expected = ReadText(KESTRUNE_KSESSION_EXPECTED);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Records(run.out), expected);
}

TEST_F(KsessionTest, SaysWhereADamagedFileStops) {
    GoldenFile golden = SampleSessionFile();
    struct Case {
        size_t length;
        int status;
        const char* last_line;
    };
    // Cuts of the golden file: ending right after section 5 (index 4) is a clean end with status
    // 0, while 6 bytes into section 6 and 9 bytes past the end of section 2 stop inside a number
    // and a text, status 1.
    const Case cases[] = {
        {golden.section_ends[4], 0, "end after section 5: a file of an older version"},
        {golden.section_ends[4] + 6, 1, "damaged: section 6 ends inside a number at offset "},
        {golden.section_ends[1] + 9, 1, "damaged: section 3 ends inside a text at offset "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Keeps only the first c.length bytes of the golden file.
        Write(std::vector<u8>(golden.bytes.begin(), golden.bytes.begin() + static_cast<long>(c.length)));
        ToolRun run = RunKsession("dump \"" + path + "\"");
        EXPECT_EQ(run.exit_code, static_cast<DWORD>(c.status));
        // Drops the final line feed so that rfind finds the break before the last line; the offset
        // that follows varies, so only the start of that line is compared.
        std::string body = run.out.substr(0, run.out.size() - 1);
        std::string last = body.substr(body.rfind('\n') + 1);
        // rfind with position 0 returns 0 only when last begins with c.last_line.
        EXPECT_EQ(last.rfind(c.last_line, 0), 0u) << last;
    }

    std::vector<u8> unknown_kind = golden.bytes;
    // Byte 8 past the end of section 3 is overwritten with 9, which the dump must report as the
    // unknown kind of breakpoint 0 in section 4.
    unknown_kind[golden.section_ends[2] + 8] = 9;
    Write(unknown_kind);
    ToolRun run = RunKsession("dump \"" + path + "\"");
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_NE(run.out.find("damaged: section 4 breakpoint 0 has the unknown kind 9 at offset "), std::string::npos);

    // A file that starts with other magic bytes: the dump shows the four bytes it found, escaped,
    // and the magic it expected.
    Write({'P', 'K', 3, 4, 0});
    run = RunKsession("dump \"" + path + "\"");
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(Records(run.out), "not a session file: it begins with \"PK\\x03\\x04\", not \"KSTR\"\n");
}

TEST_F(KsessionTest, UsageAndMissingFiles) {
    // Exit code 2 is expected for no command, an unknown command, and a file that cannot be
    // opened.
    EXPECT_EQ(RunKsession("").exit_code, 2u);
    EXPECT_EQ(RunKsession("show x.kstr").exit_code, 2u);
    ToolRun missing = RunKsession("dump \"" + path + ".none\"");
    EXPECT_EQ(missing.exit_code, 2u);
    EXPECT_NE(missing.out.find("ksession: cannot open"), std::string::npos);
}

}  // namespace
