#pragma once
// The session's hooks that the debugger windows serve.
struct SessionHooks;

// Sets the entries for opening and loading source files and for the disassembly of the range around
// an address; the other entries stay as they are.
void UiFillSessionHooks(SessionHooks* hooks);
