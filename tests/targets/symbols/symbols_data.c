/* Data of every storage kind: global, file-static, function-static, thread-local. */
#include "symbols_api.h"

int g_shared_total = 5;
static int s_data_hidden = 11;
_Thread_local int t_counter = 3;
static _Thread_local int t_data_private = 9;
const char g_data_name[] = "symbols";
static const double s_data_factor = 0.25;

/* Every call raises both call counters and t_data_private by one, adds n to this thread's
   t_counter and 11 to g_shared_total. */
int data_touch(int n) {
    static int calls = 0;
    static _Thread_local int thread_calls = 0;
    calls++;
    thread_calls++;
    t_counter += n;
    t_data_private++;
    g_shared_total += s_data_hidden;
    /* (int)(0.25 * 4) contributes 1, and g_data_name[0] adds the character code of 's'. */
    return calls + thread_calls + t_counter + t_data_private + (int)(s_data_factor * 4) + g_data_name[0];
}
