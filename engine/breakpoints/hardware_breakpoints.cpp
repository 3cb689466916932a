/*
 * Turns the four processor-breakpoint slots into the debug registers of the target's threads. A
 * slot is written into a thread's context and committed, or cleared by turning off its enable bit.
 * Commands queued in a ring are drained on the debug thread under the engine lock, each one
 * applied to every thread.
 */
#include "engine/breakpoints/hardware_breakpoints.h"

// Maps the slot's access to the standard DR7 read/write field: execute 00, write 01, read or write
// 11.
static u64 hwbp_rw_bits(u32 access) { return access == 2 ? 0 : access == 0 ? 1 : 3; }

// Maps the size to the DR7 length field: 1 byte 00, 2 bytes 01, 8 bytes 10, 4 bytes 11.
static u64 hwbp_len_bits(u32 size) { return size == 2 ? 1 : size == 4 ? 3 : size == 8 ? 2 : 0; }

static DWORD64* hwbp_address_register(CONTEXT* context, u32 k) {
    DWORD64* registers[4] = {&context->Dr0, &context->Dr1, &context->Dr2, &context->Dr3};
    return registers[k & 3];
}

void hwbp_apply_to_thread(EngineState* state, ThreadRecord* thread, HardwareSlot* slot) {
    // The slot's index in the slot array picks Dr0 to Dr3; a free slot (size 0) writes nothing.
    u32 k = static_cast<u32>(slot - state->hardware_slots);
    if (k >= kHardwareSlotCount || slot->size == 0) return;
    ContextSlot* cs = thread_get_context(thread);
    if (!cs->context) return;
    CONTEXT* context = cs->context;
    *hwbp_address_register(context, k) = slot->address & ~static_cast<u64>(slot->size - 1);
    context->Dr6 = 0;
    u64 dr7 = context->Dr7;
    dr7 &= ~(0xFull << (16 + 4 * k));
    dr7 |= (hwbp_rw_bits(slot->access) | (hwbp_len_bits(slot->size) << 2)) << (16 + 4 * k);
    // Example: slot 1, a 4-byte write sets 0xD at bits 20 to 23 and the enable bit 2.
    dr7 |= 1ull << (2 * k);
    context->Dr7 = dr7;
    thread_commit_context(thread);
}

static void hwbp_clear_in_thread(ThreadRecord* thread, u32 k, bool* ok) {
    ContextSlot* cs = thread_get_context(thread);
    if (!cs->context) {
        *ok = false;
        return;
    }
    cs->context->Dr6 = 0;
    // Only the enable bit goes off; the address register and the field stay as they were.
    cs->context->Dr7 &= ~(1ull << (2 * k));
    if (!thread_commit_context(thread)) *ok = false;
}

void hwbp_apply_commands(EngineState* state) {
    ByteRing* ring = &state->command_ring;
    // A null start means no ring is set up.
    if (!ring->start) return;
    TicketLockGuard guard(&state->lock);
    for (;;) {
        EngineCommand* command = reinterpret_cast<EngineCommand*>(ring->read);
        // A command whose kind is 0 ends the drain; kind 1 applies a slot, and any other kind
        // clears it.
        if (command->kind == 0) break;
        u32 k = command->slot;
        if (k < kHardwareSlotCount) {
            for (ThreadRecord* t = state->thread_head; t; t = t->next) {
                if (command->kind == 1) {
                    hwbp_apply_to_thread(state, t, &state->hardware_slots[k]);
                } else {
                    bool ok = true;
                    hwbp_clear_in_thread(t, k, &ok);
                }
            }
        }
        // Zeroing the kind marks the entry as consumed.
        command->kind = 0;
        u64 r = static_cast<u64>(ring->read - ring->start);
        // Wraps to the start when another whole command would not fit: with a 64-byte ring and
        // 16-byte commands, reads go 0, 16, 32 and then back to 0.
        ring->read = r + 2 * sizeof(EngineCommand) >= ring->size ? ring->start : ring->read + sizeof(EngineCommand);
    }
}

bool hwbp_clear_all_threads(EngineState* state) {
    bool ok = true;
    for (u32 k = 0; k < kHardwareSlotCount; k++) {
        // Free slots (address 0) are skipped, and a single failing thread makes the result false.
        if (!state->hardware_slots[k].address) continue;
        for (ThreadRecord* t = state->thread_head; t; t = t->next) hwbp_clear_in_thread(t, k, &ok);
    }
    return ok;
}
