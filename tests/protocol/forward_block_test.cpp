/*
 * Checks the block that carries command-line words to a receiver: ForwardBlockBuild writes it, and
 * ForwardBlockParse reads it back into a ForwardedCommand. The fixture pins the layout byte by
 * byte. The other tests change single bytes of a good block, or cut it short, and expect a refusal
 * each time rather than a read past the bytes given.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/forward_block.h"

namespace {

// Turns the words into the char** the builder takes, then cuts the block to the size it returns,
// so a refused build comes back as an empty vector.
std::vector<u8> Build(std::vector<const char*> args) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    std::vector<u8> block(kForwardBlockMax);
    u32 size = ForwardBlockBuild(static_cast<i32>(argv.size()), argv.data(), block.data(), kForwardBlockMax);
    block.resize(size);
    return block;
}

// A refusal becomes the single word "<refused>" so tests can compare plain lists; on success, argv
// must also end in a null entry.
std::vector<std::string> Parsed(const std::vector<u8>& block, u32 available) {
    auto command = std::make_unique<ForwardedCommand>();
    if (!ForwardBlockParse(block.data(), available, command.get())) return {"<refused>"};
    std::vector<std::string> args;
    for (i32 i = 0; i < command->argc; i++) args.push_back(command->argv[i]);
    EXPECT_EQ(command->argv[command->argc], nullptr);
    return args;
}

TEST(ForwardBlock, OpenFileFixtureByteForByte) {
    std::vector<u8> block = Build({"kestrune.exe", "open-file", "C:\\x.cpp", "10"});
    // Four magic bytes, then the count of arguments after the program (3), then 16-bit offsets
    // into the string area: 0, 10 and 19 for strings of 10, 9 and 3 bytes with their NULs. The
    // area size 22 goes at byte 21, and the strings start at byte 23.
    std::vector<u8> want = {0x31, 0x30, 0x73, 0x6B, 3, 0, 0, 10, 0, 19, 0};
    want.resize(21, 0);
    want.insert(want.end(), {22, 0});
    for (const char* s : {"open-file", "C:\\x.cpp", "10"}) want.insert(want.end(), s, s + strlen(s) + 1);
    ASSERT_EQ(want.size(), 45u);
    EXPECT_EQ(block, want);
    // The receiver supplies argv[0] itself, since the sender's program name is nowhere in the
    // block.
    EXPECT_EQ(Parsed(block, 45), (std::vector<std::string>{"kestrune.exe", "open-file", "C:\\x.cpp", "10"}));
    // The receiver sees the whole page of the mapping: bytes past the block do not matter.
    block.resize(4096, 0xCC);
    EXPECT_EQ(Parsed(block, 4096).size(), 4u);
}

TEST(ForwardBlock, SenderRefusesWhatCannotGoWhole) {
    EXPECT_TRUE(Build({"k"}).empty());
    // Seven arguments after the program are the most a receiver takes.
    EXPECT_EQ(Build({"k", "a", "b", "c", "d", "e", "f", "g"}).size(), 23u + 14);
    EXPECT_TRUE(Build({"k", "a", "b", "c", "d", "e", "f", "g", "h"}).empty());
    std::string big(0xFFFF, 'b'); // with its NUL one byte over the 16-bit area
    EXPECT_TRUE(Build({"k", big.c_str()}).empty());
    big.resize(0xFFFE);
    // 0xFFFE characters plus the NUL make 0xFFFF, the largest 16-bit area size.
    EXPECT_EQ(Build({"k", big.c_str()}).size(), 23u + 0xFFFF);
    // And never past the caller's buffer.
    std::vector<u8> small(30);
    char* args[] = {const_cast<char*>("k"), const_cast<char*>("open-file"), const_cast<char*>("x")};
    // The block needs 23 + 10 + 2 = 35 bytes, so 30 is refused and 35 is just enough.
    EXPECT_EQ(ForwardBlockBuild(3, args, small.data(), 30), 0u);
    EXPECT_EQ(ForwardBlockBuild(3, args, small.data(), 35), 35u);
}

TEST(ForwardBlock, HostileBlocksAreRefusedWithoutReadingPastThem) {
    const std::vector<u8> good = Build({"k", "open-file", "C:\\x.cpp", "10"});
    // Bytes 9-10 hold the third offset, byte 21 starts the area size and byte 44 is the last
    // string's NUL. The good block's area is 22 bytes, so an offset of 22 or an area of 23 points
    // past it.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<u8>& b);
        u32 available; // 0: the block's size
    } cases[] = {
        {"bad magic", [](std::vector<u8>& b) { b[3] = 'K'; }, 0},
        {"eight arguments", [](std::vector<u8>& b) { b[4] = 8; }, 0},
        {"255 arguments", [](std::vector<u8>& b) { b[4] = 255; }, 0},
        {"offset at the area's end", [](std::vector<u8>& b) { b[9] = 22; }, 0},
        {"offset far out", [](std::vector<u8>& b) { b[10] = 0xFF; }, 0},
        {"no NUL in the area", [](std::vector<u8>& b) { b[44] = '0'; }, 0},
        {"area larger than the bytes", [](std::vector<u8>& b) { b[21] = 23; }, 0},
        {"area size at its largest", [](std::vector<u8>& b) { b[21] = 0xFF, b[22] = 0xFF; }, 0},
        {"shorter than the header", [](std::vector<u8>&) {}, 22},
        {"cut inside the last string", [](std::vector<u8>&) {}, 44},
        {"nothing", [](std::vector<u8>&) {}, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Exactly the bytes given, so that a read past them would leave the allocation.
        std::vector<u8> b = good;
        c.spoil(b);
        // 0 stands for the whole block and 0xFFFFFFFF for no bytes at all, because 0 is already
        // taken.
        u32 available = c.available == 0 ? static_cast<u32>(b.size()) : c.available == 0xFFFFFFFF ? 0 : c.available;
        b.resize(available);
        b.shrink_to_fit();
        EXPECT_EQ(Parsed(b, available), (std::vector<std::string>{"<refused>"})) << c.what;
    }
}

TEST(ForwardBlock, ReceiverDropsJitEventHandles) {
    std::vector<u8> jit = Build({"k", "attach-to-process-by-id", "12", "--jit-event-handle", "300"});
    // A block that carries --jit-event-handle is refused whole, while other flags such as
    // --continue pass.
    EXPECT_EQ(Parsed(jit, static_cast<u32>(jit.size())), (std::vector<std::string>{"<refused>"}));
    std::vector<u8> plain = Build({"k", "attach-to-process-by-id", "12", "--continue"});
    EXPECT_EQ(Parsed(plain, static_cast<u32>(plain.size())).size(), 4u);
}

TEST(ForwardBlock, ZeroArgumentsAndSharedOffsetsParse) {
    // A block may name the same string twice; every offset only has to lie inside the area.
    std::vector<u8> b = Build({"k", "open-file", "x"});
    // Makes the second offset 0, so the second argument names open-file again.
    b[7] = 0;
    b[8] = 0;
    EXPECT_EQ(Parsed(b, static_cast<u32>(b.size())), (std::vector<std::string>{"kestrune.exe", "open-file", "open-file"}));
    // A count of 0 leaves only the receiver's own program name.
    b[4] = 0;
    EXPECT_EQ(Parsed(b, static_cast<u32>(b.size())), (std::vector<std::string>{"kestrune.exe"}));
}

} // namespace
