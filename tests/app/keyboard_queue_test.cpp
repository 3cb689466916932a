// The keyboard queue between the window messages and the library's frames: scripts of keys and characters
// as the messages bring them, and what each frame then sees (held modifiers, presses, releases, typed
// characters), whatever the number of messages between two frames.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/keyboard_queue.h"
#include "imgui.h"
#include "tests/app/imgui_test_context.h"

namespace {

struct KeyName {
    const char* name;
    u32 key;
};
const KeyName kKeys[] = {{"Ctrl", VK_LCONTROL}, {"RCtrl", VK_RCONTROL}, {"Shift", VK_LSHIFT},
                         {"RShift", VK_RSHIFT}, {"Alt", VK_LMENU},      {"F5", VK_F5},  {"F9", VK_F9},
                         {"F10", VK_F10},       {"Enter", VK_RETURN},   {"Esc", VK_ESCAPE},
                         {"Tab", VK_TAB}};

u32 key_named(const std::string& name) {
    for (const KeyName& k : kKeys)
        if (name == k.name) return k.key;
    return name.size() == 1 ? static_cast<u32>(name[0]) : 0;
}

std::string name_of(int key) {
    for (const KeyName& k : kKeys)
        if (static_cast<int>(k.key) == key) return k.name;
    return std::string(1, static_cast<char>(key));
}

struct KeyboardQueueTest : ::testing::Test {
    HeadlessImGui gui;
    KeyboardQueue queue = {};
    u32 clock = 1000;

    // Messages as words: "G+" a key down, "G-" up, "'3" a typed character (its key-down and key-up are
    // separate words, as the messages come), "^7" a control character by its code in hex.
    void send(const std::string& script) {
        ImGuiIO& io = ImGui::GetIO();
        size_t at = 0;
        while (at < script.size()) {
            size_t end = script.find(' ', at);
            if (end == std::string::npos) end = script.size();
            std::string word = script.substr(at, end - at);
            at = end + 1;
            if (word.empty()) continue;
            clock += 10;
            if (word[0] == '\'') {
                KeyboardQueueCharacter(&queue, io, static_cast<u16>(static_cast<unsigned char>(word[1])), clock);
            } else if (word[0] == '^') {
                KeyboardQueueCharacter(&queue, io, static_cast<u16>(std::stoul(word.substr(1), nullptr, 16)), clock);
            } else {
                u32 key = key_named(word.substr(0, word.size() - 1));
                ASSERT_NE(key, 0u) << word;
                KeyboardQueueKey(&queue, io, key, word.back() == '+', clock);
            }
        }
    }

    // One frame: what it sees, as "mods +pressed -released 'typed'" (each part only when there is one).
    std::string frame(TextFieldState field = {false, false}) {
        ImGuiIO& io = ImGui::GetIO();
        KeyboardQueueTake(&queue, io, field);
        ImGui::NewFrame();
        std::string seen;
        if (io.KeyCtrl) seen += "C";
        if (io.KeyShift) seen += "S";
        if (io.KeyAlt) seen += "A";
        for (int key = 0; key < 256; key++) {
            if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || (key >= VK_LSHIFT && key <= VK_RMENU)) continue;
            if (ImGui::IsKeyPressed(key, false)) seen += (seen.empty() ? "+" : " +") + name_of(key);
            if (ImGui::IsKeyReleased(key)) seen += (seen.empty() ? "-" : " -") + name_of(key);
        }
        if (io.InputQueueCharacters.Size) {
            seen += seen.empty() ? "'" : " '";
            for (ImWchar c : io.InputQueueCharacters) seen += c < 0x20 ? '^' : static_cast<char>(c);
            seen += "'";
        }
        ImGui::EndFrame();
        return seen;
    }

    std::vector<std::string> frames(size_t n, TextFieldState field = {false, false}) {
        std::vector<std::string> seen;
        for (size_t i = 0; i < n; i++) seen.push_back(frame(field));
        return seen;
    }
};

using Frames = std::vector<std::string>;

// Whatever came between two frames, each press gets a frame of its own, and the modifiers are those held
// when the key changed.
TEST_F(KeyboardQueueTest, EachPressIsSeenInAFrameOfItsOwn) {
    struct {
        const char* script;
        Frames frames;
    } table[] = {
        // A tap between two frames: down in one, up in the next.
        {"F9+ F9-", {"+F9", "-F9", ""}},
        // Two taps of one key: two presses.
        {"F9+ F9- F9+ F9-", {"+F9", "-F9", "+F9", "-F9", ""}},
        // Two keys: one press a frame, in the order typed.
        {"F9+ F9- F10+ F10-", {"+F9", "-F9 +F10", "-F10", ""}},
        // Ctrl released before G: Ctrl+G all the same.
        {"Ctrl+ G+ Ctrl- G-", {"C +G", "-G", ""}},
        // The Ctrl+L chord: O goes up with Ctrl still held.
        {"Ctrl+ L+ L- O+ O- Ctrl-", {"C +L", "C -L +O", "C -O", "", ""}},
        // Shift pressed after a key went down waits for the next frame.
        {"A+ Shift+ B+ B- A- Shift-", {"+A", "S +B", "S -A -B", "", ""}},
        // One of two Shift keys released: Shift is still held.
        {"Shift+ RShift+ Shift- X+ X- RShift-", {"S", "S +X", "S -X", ""}},
        // A key-down repeated while held is no new press (the library repeats held keys).
        {"F10+ F10+ F10+ F10-", {"+F10", "-F10", ""}},
    };
    for (const auto& row : table) {
        SetUp();
        send(row.script);
        EXPECT_EQ(frames(row.frames.size()), row.frames) << row.script;
        EXPECT_FALSE(KeyboardQueuePending(&queue)) << row.script;
    }
}

// Ctrl+G, then 3 3 and Enter typed before a frame comes: the go-to field opens a frame after the shortcut
// and takes the keyboard a frame later; the digits wait for it, and Enter waits behind them.
TEST_F(KeyboardQueueTest, CharactersTypedAfterAShortcutWaitForItsTextField) {
    send("Ctrl+ G+ ^07 G- Ctrl- 3+ '3 3- 3+ '3 3- Enter+ ^0d Enter-");
    Frames seen = frames(2);
    EXPECT_EQ(seen, (Frames{"C +G '^'", "C -G"}));  // the popup opens
    EXPECT_EQ(frame(TextFieldState{false, true}), "");  // its field takes the keyboard
    // Typing into the field: the digits' keys take no frame each; Enter comes after them.
    seen = frames(2, TextFieldState{true, false});
    EXPECT_EQ(seen, (Frames{"+Enter '33^'", "-Enter"}));
    EXPECT_FALSE(KeyboardQueuePending(&queue));
}

// No field comes: the characters go on after a few frames, and the keys behind them with them.
TEST_F(KeyboardQueueTest, CharactersWaitOnlyAFewFramesForAField) {
    send("F5+ F5- A+ 'a A- F9+ F9-");
    Frames seen = frames(kCharacterHoldFrames + 4u);
    Frames expected = {"+F5", "-F5"};
    for (u32 i = 1; i < kCharacterHoldFrames; i++) expected.push_back("");
    expected.insert(expected.end(), {"+A 'a'", "-A +F9", "-F9"});
    EXPECT_EQ(seen, expected);
}

// Typing with no shortcut before it, or into a field that has the keyboard, is not held.
TEST_F(KeyboardQueueTest, TypedCharactersGoWithTheirKeys) {
    send("H+ 'h H- I+ 'i I-");
    EXPECT_EQ(frames(4), (Frames{"+H 'h'", "-H +I 'i'", "-I", ""}));
    send("Esc+ ^1b Esc- X+ 'x X-");
    EXPECT_EQ(frames(3, TextFieldState{true, false}), (Frames{"+Esc '^'", "-Esc 'x'", ""}));
    // Into a field that has the keyboard the keys that type take no frame each: a word takes a frame, and one
    // more for each change of Shift.
    send("A+ 'a A- A+ 'a A- Shift+ A+ 'A A- Shift- A+ 'a A- Enter+ ^0d Enter-");
    EXPECT_EQ(frames(3, TextFieldState{true, false}), (Frames{"S 'aaA'", "+Enter 'a^'", "-Enter"}));
}

// Tab takes the keyboard from one field to the next: the field that takes it by a focus request drops that
// frame's characters, so they wait while the focus moves.
TEST_F(KeyboardQueueTest, CharactersWaitWhileTheFocusMovesToAnotherField) {
    send("Tab+ ^09 Tab- Q+ 'q Q-");
    EXPECT_EQ(frame(TextFieldState{true, false}), "+Tab '^'");
    EXPECT_EQ(frame(TextFieldState{true, true}), "-Tab");
    EXPECT_EQ(frame(TextFieldState{true, false}), "'q'");
}

// The keyboard went to another window with keys held: they are released, in frames of their own.
TEST_F(KeyboardQueueTest, FocusLostReleasesTheKeysHeld) {
    send("Ctrl+ O+");
    EXPECT_EQ(frame(), "C +O");
    KeyboardQueueReleaseAll(&queue, ImGui::GetIO(), 5000);
    EXPECT_EQ(frames(3), (Frames{"C -O", "", ""}));
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    // The key-up messages that the other window did not take change nothing more.
    send("O- Ctrl-");
    EXPECT_EQ(frames(2), (Frames{"", ""}));
}

// Hundreds of characters while no frame comes: none is lost, the oldest go to the library at once.
TEST_F(KeyboardQueueTest, AFullQueueLosesNothing) {
    ImGuiIO& io = ImGui::GetIO();
    const u32 typed = kKeyboardQueueCapacity + 88;
    for (u32 i = 0; i < typed; i++) KeyboardQueueCharacter(&queue, io, static_cast<u16>('a' + i % 26), clock++);
    ImGui::NewFrame();
    u32 early = static_cast<u32>(io.InputQueueCharacters.Size);
    ImGui::EndFrame();
    KeyboardQueueTake(&queue, io, TextFieldState{true, false});
    EXPECT_EQ(early, 88u);
    EXPECT_EQ(static_cast<u32>(io.InputQueueCharacters.Size), kKeyboardQueueCapacity);
    EXPECT_EQ(io.InputQueueCharacters[0], static_cast<ImWchar>('a' + 88 % 26));
}

// The message time of a key's last key-down taken, for the Ctrl+L chord's own clock.
TEST_F(KeyboardQueueTest, KeyDownTimesAreThoseOfTheTakenPresses) {
    ImGuiIO& io = ImGui::GetIO();
    KeyboardQueueKey(&queue, io, 'L', true, 7000);
    KeyboardQueueKey(&queue, io, 'L', false, 7050);
    KeyboardQueueKey(&queue, io, 'L', true, 7400);
    frame();
    EXPECT_EQ(queue.key_down_ms[(int)'L'], 7000u);
    frame();
    frame();
    EXPECT_EQ(queue.key_down_ms[(int)'L'], 7400u);
}

}  // namespace
