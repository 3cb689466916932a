#pragma once
// Win32 platform layer of the user interface: feeds Dear ImGui with the main window's size, time, input and
// cursor. Mouse buttons go through a small queue applied one transition per frame (a press where the mouse
// was not seen yet after a frame that shows the mouse there), and the keyboard's keys
// and characters through the keyboard queue, in their order, so that none is lost when frames come slowly.
#include <windows.h>

#include "app/keyboard_queue.h"
#include "foundation/types.h"

// Pending transitions of one mouse button, oldest first: 0 down, 1 up; each with the mouse's place in the
// window's client coordinates when it happened.
struct MouseButtonQueue {
    i32 count;
    i32 transition[2];
    i32 x[2];
    i32 y[2];
};

struct Win32PlatformState {
    HWND main_window;
    i64 time;              // counter value of the last frame
    i64 ticks_per_second;
    i32 last_cursor;       // the library cursor set last; ImGuiMouseCursor_COUNT at start
    MouseButtonQueue buttons[3];  // left, right, middle
    KeyboardQueue keyboard;
    HMODULE shcore;        // loaded on first use
    u8 shcore_looked_up;
    u8 mouse_leave_tracked;  // a WM_MOUSELEAVE was asked for: the frame after the mouse left drops the hover
    u8 frame_took_input;     // the last frame took keyboard events or a mouse button's transition
    u8 taking_keyboard;      // Win32TakeKeyboard moves the focus away and back: the keys held stay held
};

extern Win32PlatformState g_win32_platform;

// The system calls whose results tests need to choose.
struct Win32PlatformSeams {
    BOOL(WINAPI* query_performance_frequency)(LARGE_INTEGER*);
    BOOL(WINAPI* query_performance_counter)(LARGE_INTEGER*);
    HCURSOR(WINAPI* load_cursor)(HINSTANCE, LPCSTR);
    HCURSOR(WINAPI* set_cursor)(HCURSOR);
    BOOL (*is_windows_8_or_later)();
    LONG(WINAPI* get_message_time)();
    DWORD(WINAPI* get_tick_count)();
};
extern Win32PlatformSeams g_win32_seams;

// Starts the layer on the main window; returns false when the performance counter is not available.
bool Win32PlatformInit(HWND main_window);
// Display size, time step, this frame's share of the keyboard queue, one mouse transition per button, mouse
// position and cursor; once per frame before ImGui::NewFrame.
void Win32PlatformNewFrame();
// Offers a window message to the layer; returns non-zero when the message is handled (0 without a context).
LRESULT Win32WndProcHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The time (the system's millisecond tick) of the key's last key-down message a frame took; 0 when none.
u32 Win32KeyDownTime(int virtual_key);
// Gives the keyboard to the main window again when it is the foreground window: its focus is moved away and
// back, so that the display's keyboard focus is asked for anew with the time of the message the thread took
// last (under Wine a program's console can hold the display's keyboard focus while the system counts the
// main window as the active one). Called where that time is recent: a click, a message posted as the window
// came to the front.
void Win32TakeKeyboard(HWND window);
// Whether keyboard input or a mouse button's transition waits for a frame (the main loop draws frames until
// it is taken).
bool Win32InputPending();
// Whether the last frame took keyboard events or a mouse button's transition from the queues: what it does
// with them may show only in the frames after it.
bool Win32FrameTookInput();
// The system's millisecond tick, the clock of the key-down times.
u32 Win32TickNow();
// How far the frames have taken the typing, on the clock of the key-down times: the message time of the
// oldest keyboard event still queued, or the tick now when none is.
u32 Win32InputTime();
// Forgets the main window.
void Win32PlatformShutdown();
// Sets the system cursor for the library's current cursor; returns false when the program must not change it.
bool Win32UpdateMouseCursor();
// The scale of a monitor: its dots per inch / 96 (1.0 when the system cannot tell).
float Win32GetDpiScaleForMonitor(HMONITOR monitor);
// The scale of the monitor nearest to the window.
float Win32GetDpiScaleForHwnd(HWND window);
// Whether the system is at least the given version (major, minor, service-pack major).
bool Win32IsWindowsVersionOrGreater(u16 major, u16 minor, u16 service_pack_major);
