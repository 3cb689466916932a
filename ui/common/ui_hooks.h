#pragma once
// The session's hooks that the debugger windows serve.
struct SessionHooks;

// Sets the entries that the debugger windows serve: opening and loading source files, the disassembly
// of the range around an address, the memory windows at stops and at the end of a run, and storing watch
// results; the other entries stay as they are.
void UiFillSessionHooks(SessionHooks* hooks);
