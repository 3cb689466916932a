#include "engine/stop_hooks.h"

#include "engine/debug_loop.h"
#include "symbols/line_queries.h"
#include "symbols/module_lookup.h"
