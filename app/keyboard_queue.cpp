// The keyboard's messages in order until frames take them.
#include "app/keyboard_queue.h"

#include <windows.h>

#include "imgui.h"

// Shift, Ctrl and Alt come by their side, so that releasing one of two held keys of a kind keeps the kind.
static bool is_modifier(u32 virtual_key) { return virtual_key >= VK_LSHIFT && virtual_key <= VK_RMENU; }

// Control characters (Escape, Enter, Backspace, Tab, Ctrl+letter) type nothing into a field.
static bool is_printable(u16 unit) { return unit >= 0x20 && unit != 0x7F; }

static void set_modifiers(ImGuiIO& io) {
    io.KeysDown[VK_SHIFT] = io.KeysDown[VK_LSHIFT] || io.KeysDown[VK_RSHIFT];
    io.KeysDown[VK_CONTROL] = io.KeysDown[VK_LCONTROL] || io.KeysDown[VK_RCONTROL];
    io.KeysDown[VK_MENU] = io.KeysDown[VK_LMENU] || io.KeysDown[VK_RMENU];
    io.KeyShift = io.KeysDown[VK_SHIFT];
    io.KeyCtrl = io.KeysDown[VK_CONTROL];
    io.KeyAlt = io.KeysDown[VK_MENU];
    io.KeySuper = false;
}

static void apply(KeyboardQueue* queue, ImGuiIO& io, const KeyboardEvent& event) {
    switch (event.kind) {
    case kKeyboardKeyDown:
        io.KeysDown[event.value] = true;
        queue->key_down_ms[event.value] = event.time_ms;
        break;
    case kKeyboardKeyUp: io.KeysDown[event.value] = false; break;
    default: io.AddInputCharacterUTF16(event.value); break;
    }
}

static const KeyboardEvent* at(const KeyboardQueue* queue, u32 index) {
    return &queue->events[(queue->first + index) % kKeyboardQueueCapacity];
}

static void pop(KeyboardQueue* queue) {
    queue->first = (queue->first + 1) % kKeyboardQueueCapacity;
    queue->count--;
}

static void push(KeyboardQueue* queue, ImGuiIO& io, KeyboardEvent event) {
    if (queue->count == kKeyboardQueueCapacity) {
        // Frames have stalled for hundreds of keys: the oldest goes to the library now, out of its frame,
        // rather than being lost.
        apply(queue, io, *at(queue, 0));
        pop(queue);
        set_modifiers(io);
    }
    queue->events[(queue->first + queue->count) % kKeyboardQueueCapacity] = event;
    queue->count++;
}

void KeyboardQueueKey(KeyboardQueue* queue, ImGuiIO& io, u32 virtual_key, bool down, u32 time_ms) {
    if (virtual_key >= 256) return;
    if (down && queue->queued_down[virtual_key]) return;
    queue->queued_down[virtual_key] = down ? 1 : 0;
    push(queue, io, KeyboardEvent{static_cast<u8>(down ? kKeyboardKeyDown : kKeyboardKeyUp), static_cast<u16>(virtual_key),
                                  time_ms});
}

void KeyboardQueueCharacter(KeyboardQueue* queue, ImGuiIO& io, u16 unit, u32 time_ms) {
    if (unit == 0) return;
    push(queue, io, KeyboardEvent{kKeyboardCharacter, unit, time_ms});
}

void KeyboardQueueReleaseAll(KeyboardQueue* queue, ImGuiIO& io, u32 time_ms) {
    for (u32 key = 0; key < 256; key++)
        if (queue->queued_down[key]) KeyboardQueueKey(queue, io, key, false, time_ms);
}

bool KeyboardQueuePending(const KeyboardQueue* queue) { return queue->count != 0; }

u32 KeyboardQueueOldestTime(const KeyboardQueue* queue) { return queue->count ? at(queue, 0)->time_ms : 0; }

// A key press whose own character follows it types; one without (a function key, Escape, Ctrl+letter)
// is a command, which may open a text field.
static bool types_a_character(const KeyboardQueue* queue) {
    if (queue->count < 2) return false;
    const KeyboardEvent* next = at(queue, 1);
    return next->kind == kKeyboardCharacter && is_printable(next->value);
}

u32 KeyboardQueueTake(KeyboardQueue* queue, ImGuiIO& io, TextFieldState text_field) {
    bool waiting_for_field = !text_field.active || text_field.focus_moving;
    bool holding = queue->hold_frames > 0 && waiting_for_field;
    // Typing into a field that has the keyboard: only the characters matter, so the keys that typed them
    // go by without a frame each (a word is not one frame a letter, nor "33" four frames).
    bool typing_into_field = !waiting_for_field;
    u8 changed[256] = {};
    bool key_changed = false;  // a key other than a modifier went down or up in this frame
    bool key_pressed = false;
    u32 taken = 0;
    while (queue->count) {
        const KeyboardEvent event = *at(queue, 0);
        if (event.kind == kKeyboardCharacter) {
            if (holding && is_printable(event.value)) break;
        } else {
            u32 key = event.value;
            bool modifier = is_modifier(key);
            if (changed[key]) break;
            // The modifiers of this frame are those held when its key went down or up.
            if (modifier && key_changed) break;
            bool typing = event.kind == kKeyboardKeyDown && !modifier && types_a_character(queue);
            bool typed_key_up = event.kind == kKeyboardKeyUp && queue->typed_down[key];
            if (typing_into_field && (typing || typed_key_up)) {
                queue->typed_down[key] = typing ? 1 : 0;
                apply(queue, io, event);
                pop(queue);
                taken++;
                continue;
            }
            queue->typed_down[key] = 0;
            if (event.kind == kKeyboardKeyDown && !modifier) {
                if (key_pressed) break;
                if (typing && holding) break;
                if (!typing) {
                    queue->hold_frames = kCharacterHoldFrames + 1;
                    holding = waiting_for_field;
                }
                key_pressed = true;
            }
            changed[key] = 1;
            if (!modifier) key_changed = true;
        }
        apply(queue, io, event);
        pop(queue);
        taken++;
    }
    if (queue->hold_frames) queue->hold_frames--;
    set_modifiers(io);
    return taken;
}
