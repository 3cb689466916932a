// The Win32 platform layer fed with window messages directly, its system calls replaced where a test must
// choose their results.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/win32_platform.h"
#include "imgui.h"
#include "tests/app/imgui_test_context.h"

static BOOL WINAPI failing_counter(LARGE_INTEGER*) { return FALSE; }
static LPCSTR g_loaded_cursor;
static int g_set_cursor_calls;
static HCURSOR g_set_cursor_value;
static HCURSOR WINAPI fake_load_cursor(HINSTANCE, LPCSTR name) {
    g_loaded_cursor = name;
    return (HCURSOR)(ULONG_PTR)0x1234;
}
static HCURSOR WINAPI fake_set_cursor(HCURSOR c) {
    g_set_cursor_calls++;
    g_set_cursor_value = c;
    return nullptr;
}

struct PlatformFixture : ::testing::Test {
    HeadlessImGui gui;
    Win32PlatformSeams saved = g_win32_seams;
    void SetUp() override {
        g_win32_seams.load_cursor = fake_load_cursor;
        g_win32_seams.set_cursor = fake_set_cursor;
        g_set_cursor_calls = 0;
        ASSERT_TRUE(Win32PlatformInit(nullptr));
    }
    void TearDown() override {
        Win32PlatformShutdown();
        g_win32_seams = saved;
    }
    // One frame of the layer, as the frame driver runs it.
    void frame() {
        Win32PlatformNewFrame();
        ImGui::NewFrame();
        ImGui::EndFrame();
    }
    void message(UINT m, WPARAM w = 0, LPARAM l = 0) { Win32WndProcHandler(nullptr, m, w, l); }
};

TEST_F(PlatformFixture, InitFillsTheKeyMap) {
    const ImGuiIO& io = ImGui::GetIO();
    struct {
        int slot, vk;
    } expected[] = {{ImGuiKey_Tab, 9},       {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39},
                    {ImGuiKey_UpArrow, 38},  {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},
                    {ImGuiKey_PageDown, 34}, {ImGuiKey_Home, 36},      {ImGuiKey_End, 35},
                    {ImGuiKey_Insert, 45},   {ImGuiKey_Delete, 46},    {ImGuiKey_Backspace, 8},
                    {ImGuiKey_Space, 32},    {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},
                    {ImGuiKey_KeyPadEnter, -1}, {ImGuiKey_A, 65},      {ImGuiKey_C, 67},
                    {ImGuiKey_V, 86},        {ImGuiKey_X, 88},         {ImGuiKey_Y, 89},
                    {ImGuiKey_Z, 90},        {ImGuiKey_H, 72},         {ImGuiKey_J, 74},
                    {ImGuiKey_K, 75},        {ImGuiKey_L, 76}};
    for (const auto& e : expected) EXPECT_EQ(io.KeyMap[e.slot], e.vk) << "slot " << e.slot;
    EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasMouseCursors);
    EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_HasSetMousePos);
    EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_win32");
}

TEST_F(PlatformFixture, InitFailsWithoutAPerformanceCounter) {
    g_win32_seams.query_performance_counter = failing_counter;
    EXPECT_FALSE(Win32PlatformInit(nullptr));
    g_win32_seams.query_performance_counter = saved.query_performance_counter;
    g_win32_seams.query_performance_frequency = failing_counter;
    EXPECT_FALSE(Win32PlatformInit(nullptr));
}

TEST_F(PlatformFixture, AClickBetweenTwoFramesIsSeenDownThenUp) {
    const ImGuiIO& io = ImGui::GetIO();
    message(WM_LBUTTONDOWN, 0, MAKELPARAM(40, 50));
    message(WM_LBUTTONUP, 0, MAKELPARAM(40, 50));
    // The library has not seen the mouse there: a frame with the mouse on the place first.
    frame();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.x, 40.0f);
    EXPECT_EQ(io.MousePos.y, 50.0f);
    EXPECT_TRUE(Win32FrameTookInput());
    EXPECT_TRUE(Win32InputPending()) << "the press still waits";
    frame();
    EXPECT_TRUE(io.MouseDown[0]);
    frame();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_FALSE(Win32InputPending());
    // A second press where the last frame saw the mouse (a double click) is taken at once.
    message(WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 50));
    frame();
    EXPECT_TRUE(io.MouseDown[0]);
}

// A frame that takes a button's transition sees the mouse where the transition happened, however far the mouse
// went before that frame came; a frame that takes none asks the system (no window here: no position). Each frame
// that took a transition says so, for the frames that settle it. A press somewhere the last frame did not see
// the mouse comes after a frame that shows the mouse there: of presses of two buttons, the first button's
// place counts, and the other button's press comes with it.
TEST_F(PlatformFixture, ATransitionTakenLateIsSeenWhereItHappened) {
    const ImGuiIO& io = ImGui::GetIO();
    message(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));
    message(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
    message(WM_RBUTTONDOWN, 0, MAKELPARAM(50, 60));
    frame();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_FALSE(io.MouseDown[1]);
    EXPECT_EQ(io.MousePos.x, 10.0f);
    EXPECT_EQ(io.MousePos.y, 20.0f);
    EXPECT_TRUE(Win32FrameTookInput());
    frame();
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_EQ(io.MousePos.x, 10.0f) << "the first button's place when two change in one frame";
    EXPECT_EQ(io.MousePos.y, 20.0f);
    EXPECT_TRUE(Win32FrameTookInput());
    frame();
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(io.MousePos.x, 30.0f);
    EXPECT_EQ(io.MousePos.y, 40.0f);
    EXPECT_TRUE(Win32FrameTookInput());
    frame();
    EXPECT_FALSE(ImGui::IsMousePosValid(&io.MousePos));
    EXPECT_FALSE(Win32FrameTookInput());
    message(WM_KEYDOWN, 'G');
    frame();
    EXPECT_TRUE(Win32FrameTookInput()) << "a key taken from the queue";
}

TEST_F(PlatformFixture, TheQueueKeepsTwoTransitionsPerButton) {
    // A double click: down, up, double-click, up; only the first two count (after the frame that shows the
    // mouse where they happened).
    message(WM_RBUTTONDOWN);
    message(WM_RBUTTONUP);
    message(WM_RBUTTONDBLCLK);
    message(WM_RBUTTONUP);
    frame();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[1]);
    frame();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[1]);
    frame();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[1]);
    frame();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[1]);
    // Buttons are queued separately; the side buttons do not reach the library.
    message(WM_MBUTTONDOWN);
    message(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1));
    frame();
    frame();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[2]);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[3]);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[4]);
}

// Key messages reach the library through the keyboard queue: Ctrl+G typed and released between two frames
// is Ctrl+G in the first and nothing held in the second.
TEST_F(PlatformFixture, KeysReachTheLibraryInTheirOrder) {
    ImGuiIO& io = ImGui::GetIO();
    message(WM_KEYDOWN, VK_CONTROL);
    message(WM_KEYDOWN, 'G');
    message(WM_KEYUP, VK_CONTROL);
    message(WM_KEYUP, 'G');
    message(WM_KEYDOWN, 300);  // out of range: ignored
    EXPECT_FALSE(io.KeysDown[(int)'G']);  // nothing before the frame
    EXPECT_TRUE(Win32InputPending());
    frame();
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(io.KeysDown[(int)'G']);
    frame();
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeysDown[(int)'G']);
    EXPECT_FALSE(Win32InputPending());
    EXPECT_FALSE(io.KeySuper);
    // Alt through the system messages; F10 is a system key too.
    message(WM_SYSKEYDOWN, VK_MENU);
    message(WM_SYSKEYDOWN, VK_F10);
    frame();
    EXPECT_TRUE(io.KeyAlt);
    EXPECT_TRUE(io.KeysDown[VK_F10]);
    message(WM_SYSKEYUP, VK_F10);
    message(WM_KEYUP, VK_MENU);
    frame();
    frame();
    EXPECT_FALSE(io.KeyAlt);
}

// The right Ctrl (extended key) and the right Shift (scan code 0x36) are keys of their own: releasing the
// left one keeps the kind held.
TEST_F(PlatformFixture, BothSidesOfAModifier) {
    ImGuiIO& io = ImGui::GetIO();
    const LPARAM right_ctrl = (LPARAM)1 << 24, right_shift = (LPARAM)0x36 << 16, left_shift = (LPARAM)0x2A << 16;
    message(WM_KEYDOWN, VK_CONTROL, right_ctrl);
    message(WM_KEYDOWN, VK_SHIFT, right_shift);
    frame();
    message(WM_KEYDOWN, VK_CONTROL);
    message(WM_KEYDOWN, VK_SHIFT, left_shift);
    frame();
    message(WM_KEYUP, VK_CONTROL);
    message(WM_KEYUP, VK_SHIFT, left_shift);
    frame();
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(io.KeyShift);
    message(WM_KEYUP, VK_CONTROL, right_ctrl);
    message(WM_KEYUP, VK_SHIFT, right_shift);
    frame();
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyShift);
}

// The keyboard went to another window (a dialog) with keys held: they are released.
TEST_F(PlatformFixture, FocusLostReleasesHeldKeys) {
    ImGuiIO& io = ImGui::GetIO();
    message(WM_KEYDOWN, VK_CONTROL);
    message(WM_KEYDOWN, 'O');
    frame();
    EXPECT_TRUE(io.KeyCtrl);
    message(WM_KILLFOCUS);
    frame();
    frame();
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeysDown[(int)'O']);
}

TEST_F(PlatformFixture, CharactersAndWheel) {
    ImGuiIO& io = ImGui::GetIO();
    // A character outside the basic plane arrives as two surrogates and becomes one character.
    message(WM_CHAR, 0xD83D);
    message(WM_CHAR, 0xDE00);
    message(WM_CHAR, 0);
    EXPECT_EQ(io.InputQueueCharacters.Size, 0);  // queued until the frame
    Win32PlatformNewFrame();
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ((unsigned)io.InputQueueCharacters[0], sizeof(ImWchar) == 4 ? 0x1F600u : (unsigned)IM_UNICODE_CODEPOINT_INVALID);
    ImGui::NewFrame();
    ImGui::EndFrame();
    EXPECT_EQ(io.InputQueueCharacters.Size, 0);  // consumed by the frame
    message(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-240));
    EXPECT_FLOAT_EQ(io.MouseWheel, -2.0f);
    message(WM_MOUSEHWHEEL, MAKEWPARAM(0, 120));
    EXPECT_FLOAT_EQ(io.MouseWheelH, 1.0f);
}

TEST_F(PlatformFixture, CursorShapes) {
    struct {
        ImGuiMouseCursor cursor;
        WORD id;
    } table[] = {{ImGuiMouseCursor_Arrow, 32512},      {ImGuiMouseCursor_TextInput, 32513},
                 {ImGuiMouseCursor_ResizeAll, 32646},  {ImGuiMouseCursor_ResizeNS, 32645},
                 {ImGuiMouseCursor_ResizeEW, 32644},   {ImGuiMouseCursor_ResizeNESW, 32643},
                 {ImGuiMouseCursor_ResizeNWSE, 32642}, {ImGuiMouseCursor_Hand, 32649},
                 {ImGuiMouseCursor_NotAllowed, 32512}};
    for (const auto& row : table) {
        ImGui::NewFrame();
        ImGui::SetMouseCursor(row.cursor);
        EXPECT_TRUE(Win32UpdateMouseCursor());
        EXPECT_EQ(g_loaded_cursor, MAKEINTRESOURCEA(row.id)) << "cursor " << row.cursor;
        EXPECT_EQ(g_set_cursor_value, (HCURSOR)(ULONG_PTR)0x1234);
        ImGui::EndFrame();
    }
    ImGui::NewFrame();
    ImGui::SetMouseCursor(ImGuiMouseCursor_None);
    EXPECT_TRUE(Win32UpdateMouseCursor());
    EXPECT_EQ(g_set_cursor_value, nullptr);
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    int calls = g_set_cursor_calls;
    EXPECT_FALSE(Win32UpdateMouseCursor());
    EXPECT_EQ(g_set_cursor_calls, calls);
    ImGui::EndFrame();
}

TEST_F(PlatformFixture, TheCursorIsSetOnlyWhenItChanges) {
    frame();
    int after_first = g_set_cursor_calls;
    EXPECT_EQ(after_first, 1);  // the first frame always sets it
    frame();
    EXPECT_EQ(g_set_cursor_calls, after_first);
}

TEST(Win32Platform, HandlerWithoutAContextDoesNothing) {
    EXPECT_EQ(Win32WndProcHandler(nullptr, WM_KEYDOWN, 'A', 0), 0);
}
