// Whether an image file is an x64 program that can be started: headers made by hand for every refusal and
// its reason (read through a reader that fails any range outside the file), and real files of the build.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "symbols/pe_program_check.h"

namespace {

constexpr u32 kNewHeader = 0x80;

struct Bytes {
    std::vector<u8> data;
    u32 reads_outside = 0;
};

bool ReadBytes(void* user, u64 offset, void* buffer, u32 size) {
    Bytes* bytes = static_cast<Bytes*>(user);
    if (offset > bytes->data.size() || size > bytes->data.size() - offset) {
        bytes->reads_outside++;
        return false;
    }
    memcpy(buffer, bytes->data.data() + offset, size);
    return true;
}

void Put16(std::vector<u8>* at, u64 offset, u16 value) { memcpy(at->data() + offset, &value, 2); }
void Put32(std::vector<u8>* at, u64 offset, u32 value) { memcpy(at->data() + offset, &value, 4); }

// The headers of an image: MZ, e_lfanew, "PE\0\0", the file header and the optional header's first bytes.
std::vector<u8> Headers(u16 machine, u16 characteristics, u16 magic, u16 optional_size = 0xF0) {
    std::vector<u8> image(kNewHeader + 24 + 0xF0, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32(&image, 60, kNewHeader);
    memcpy(image.data() + kNewHeader, "PE\0\0", 4);
    Put16(&image, kNewHeader + 4, machine);
    Put16(&image, kNewHeader + 4 + 16, optional_size);
    Put16(&image, kNewHeader + 4 + 18, characteristics);
    Put16(&image, kNewHeader + 24, magic);
    return image;
}

constexpr u16 kExe = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_LARGE_ADDRESS_AWARE;

std::vector<u8> Program() { return Headers(IMAGE_FILE_MACHINE_AMD64, kExe, IMAGE_NT_OPTIONAL_HDR64_MAGIC); }

TEST(ProgramCheck, EachRefusalHasItsCodeAndReason) {
    std::vector<u8> two = {'M', 'Z'};
    std::vector<u8> random(300);
    for (size_t i = 0; i < random.size(); i++) random[i] = static_cast<u8>(i * 73 + 11);
    std::vector<u8> short_of_pe = Program();
    short_of_pe.resize(kNewHeader + 10);  // the file header is cut off
    std::vector<u8> far_header = Program();
    Put32(&far_header, 60, 0xFFFFFFF0u);  // far beyond the file, and beyond 32 bits once the headers are added
    std::vector<u8> no_pe = Program();
    memcpy(no_pe.data() + kNewHeader, "NE\0\0", 4);
    std::vector<u8> no_optional = Headers(IMAGE_FILE_MACHINE_AMD64, kExe, IMAGE_NT_OPTIONAL_HDR64_MAGIC, 0);
    std::vector<u8> rom = Headers(IMAGE_FILE_MACHINE_AMD64, kExe, IMAGE_ROM_OPTIONAL_HDR_MAGIC);
    std::vector<u8> bits32 = Headers(IMAGE_FILE_MACHINE_I386, kExe | IMAGE_FILE_32BIT_MACHINE, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    std::vector<u8> arm = Headers(0xAA64, kExe, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    std::vector<u8> dll = Headers(IMAGE_FILE_MACHINE_AMD64, kExe | IMAGE_FILE_DLL, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    const struct {
        const char* name;
        std::vector<u8> bytes;
        u32 result;
        const char* reason;
    } cases[] = {
        {"empty", {}, kResultInvalidPeHeader, "not a valid Win32 application (the file is empty)"},
        {"MZ alone", two, kResultInvalidPeHeader, "not a valid Win32 application (the file is too short for a program: 2 bytes)"},
        {"one byte", {'M'}, kResultInvalidPeHeader, "not a valid Win32 application (the file is too short for a program: 1 bytes)"},
        {"a short text", {'h', 'i', '\n'}, kResultInvalidPeHeader,
         "not a valid Win32 application (it does not begin with an MZ header)"},
        {"random bytes", random, kResultInvalidPeHeader, "not a valid Win32 application (it does not begin with an MZ header)"},
        {"cut in the PE header", short_of_pe, kResultInvalidPeHeader,
         "not a valid Win32 application (its PE header lies beyond the end of the file)"},
        {"PE header far away", far_header, kResultInvalidPeHeader,
         "not a valid Win32 application (its PE header lies beyond the end of the file)"},
        {"no PE signature", no_pe, kResultInvalidPeHeader, "not a valid Win32 application (it has no PE header)"},
        {"no optional header", no_optional, kResultInvalidPeHeader, "not a valid Win32 application (it has no optional header)"},
        {"ROM image", rom, kResultInvalidPeHeader,
         "not a valid Win32 application (its optional header is of no known kind: 0x0107)"},
        {"32-bit program", bits32, kResult32BitImage, ""},
        {"ARM64 program", arm, kResultMachineTypeMismatch,
         "not a valid Win32 application (it is built for another processor than x64: machine 0xAA64)"},
        {"DLL", dll, kResultNotAProgram, "not a valid Win32 application (it is a DLL, not a program)"},
        {"x64 program", Program(), kResultOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes{c.bytes};
        char reason[160] = "left over";
        EXPECT_EQ(pe_check_program(ReadBytes, &bytes, bytes.data.size(), reason, sizeof(reason)), c.result);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(bytes.reads_outside, 0u);
    }
}

// A reason longer than its buffer is cut and ended there, and nothing is written beyond it; a null buffer
// is never written; a reader that fails is a read error, not a refusal.
TEST(ProgramCheck, ReasonBuffersAndFailingReads) {
    Bytes dll{Headers(IMAGE_FILE_MACHINE_AMD64, kExe | IMAGE_FILE_DLL, IMAGE_NT_OPTIONAL_HDR64_MAGIC)};
    char small[16];
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(pe_check_program(ReadBytes, &dll, dll.data.size(), small, 12), kResultNotAProgram);
    EXPECT_STREQ(small, "not a valid");
    EXPECT_EQ(std::string(small + 12, 4), "xxxx");
    EXPECT_EQ(pe_check_program(ReadBytes, &dll, dll.data.size(), nullptr, 0), kResultNotAProgram);
    auto failing = [](void*, u64, void*, u32) { return false; };
    char reason[64] = "left over";
    EXPECT_EQ(pe_check_program(failing, nullptr, 4096, reason, sizeof(reason)), kResultReadError);
    EXPECT_STREQ(reason, "");
}

std::string TargetPath(const char* name) { return std::string(KESTRUNE_TARGETS_DIR) + "/" + name; }

// Files of the build: a program, a DLL, a 32-bit program, a text file named like a program, a missing one.
TEST(ProgramCheck, FilesOfTheBuild) {
    char own[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, own, MAX_PATH), 0u);
    const struct {
        std::string path;
        u32 result;
    } cases[] = {
        {own, kResultOk},
        {TargetPath("exports_dll.dll"), kResultNotAProgram},
        {TargetPath("engine_x86.exe"), kResult32BitImage},
        {TargetPath("ctl_not_an_exe.exe"), kResultInvalidPeHeader},
        {TargetPath("no_such_program.exe"), kResultExecutableNotFound},
    };
    for (const auto& c : cases) {
        char reason[160];
        EXPECT_EQ(pe_check_program_file(c.path.c_str(), reason, sizeof(reason)), c.result) << c.path << ": " << reason;
    }
}

} // namespace
