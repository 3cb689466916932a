#pragma once
// The keyboard's messages kept in the order they came until frames take them, so that no key press and no
// typed character is lost however slowly frames come: each key press is seen in a frame of its own (a tap
// between two frames is down in one frame and up in the next, two taps are two presses), the modifiers
// are as they were when the key went down or up, and characters typed right after a key that typed
// nothing (a shortcut) wait, a few frames at most, for the text field that key opens.
#include "foundation/types.h"

struct ImGuiIO;

enum KeyboardEventKind : u8 {
    kKeyboardKeyDown = 0,
    kKeyboardKeyUp = 1,
    kKeyboardCharacter = 2,
};

struct KeyboardEvent {
    u8 kind;        // KeyboardEventKind
    u16 value;      // the virtual-key code (Shift, Ctrl and Alt by their side), or a UTF-16 unit
    u32 time_ms;    // the message time
};

constexpr u32 kKeyboardQueueCapacity = 512;
// Frames after a key that typed nothing during which printable characters wait for a text field: a
// shortcut's popup opens in the next frame, and its field takes the keyboard in the one after.
constexpr u8 kCharacterHoldFrames = 4;

struct KeyboardQueue {
    KeyboardEvent events[kKeyboardQueueCapacity];  // a ring, oldest at first
    u32 first;
    u32 count;
    u8 queued_down[256];  // each key as it stands once every queued event is taken
    u8 hold_frames;       // frames left during which printable characters wait for a text field
    u8 typed_down[256];   // went down typing into a field, in a frame that took it without a frame of its own
    u32 key_down_ms[256]; // the message time of each key's last key-down taken by a frame; 0 = none
};

// What a frame knows about the library's text fields when it takes the queue.
struct TextFieldState {
    bool active;          // a text field has the keyboard
    bool focus_moving;    // a focus request takes the keyboard to another item in this frame
};

// Queues a key going down or up (a repeated key-down of a key already down is dropped: the library
// repeats held keys itself). A full queue hands its oldest event to the library at once.
void KeyboardQueueKey(KeyboardQueue* queue, ImGuiIO& io, u32 virtual_key, bool down, u32 time_ms);
// Queues one UTF-16 unit of a typed character.
void KeyboardQueueCharacter(KeyboardQueue* queue, ImGuiIO& io, u16 unit, u32 time_ms);
// Queues the release of every key that is down once the queue is taken (the keyboard went to another
// window, which gets the releases).
void KeyboardQueueReleaseAll(KeyboardQueue* queue, ImGuiIO& io, u32 time_ms);
// Hands the library this frame's share of the queue, oldest first, and sets the modifier flags; returns
// the number of events taken. The share ends before a key that already changed in this frame, a second
// key press, a modifier change after another key changed, and a printable character (with the press
// that typed it) while one waits for a text field.
u32 KeyboardQueueTake(KeyboardQueue* queue, ImGuiIO& io, TextFieldState text_field);
// Whether events wait for a frame.
bool KeyboardQueuePending(const KeyboardQueue* queue);
// The message time of the oldest event that waits for a frame; 0 when none waits.
u32 KeyboardQueueOldestTime(const KeyboardQueue* queue);
