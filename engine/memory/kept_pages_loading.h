#pragma once
// The module loader's notice to the kept image pages: a module was just mapped.
#include "foundation/types.h"

struct EngineState;

// Keeps no page of [start, end) until the next stop: the system's loader still relocates and binds
// the module, writing pages that are read-only afterwards.
void kept_pages_module_loading(EngineState* state, u64 start, u64 end);
