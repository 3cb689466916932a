// Time per frame (wall clock) of eight watch windows of 100 expanded rows each, over a stopped debuggee:
// the rows walked from their streams, the tables and texts built by Dear ImGui (no renderer).
// build/wine-run build/bench/watch_frame_bench.exe [frames]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/interface/run_interface.h"
#include "engine/state/engine_event.h"
#include "expr/value_record.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "tests/engine/engine_test_support.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_row_tree.h"
#include "ui/watch/watch_window.h"

namespace {

// Shared by Settle and main; the engine's watch results are stored into g_app through the event
// list of g_run.
AppState g_app;
Settings g_settings;
DebugRun g_run;
// Index of the first event in g_run.events that Settle has not yet passed to the watch store, so
// each event is delivered only once.
size_t g_delivered;

// Returns true once no watch entry in any window is None or Waiting; false if a wait for another
// evaluation fails or 400 rounds go by.
bool Settle() {
    for (int tries = 0; tries < 400; tries++) {
        for (; g_delivered < g_run.events.size(); ++g_delivered) {
            const CollectedEvent& e = g_run.events[g_delivered];
            if (e.event.kind != kEventWatchEvaluated) continue;
            WatchResult result;
            // The result is carried in the bytes of the event's location field, the expression in
            // argument and the window in address.
            memcpy(&result, &e.event.location, sizeof(result));
            WatchStoreSpecialViewResult(&g_app, reinterpret_cast<WatchExpression*>(e.event.argument), &result,
                                        reinterpret_cast<WatchWindow*>(e.event.address));
        }
        bool waiting = false;
        for (u32 w = 0; w < kWatchWindowCount; w++)
            for (i32 i = 0; i < g_app.watch_windows[w].entries.count; i++) {
                u32 s = g_app.watch_windows[w].entries.data[i].result_state;
                waiting = waiting || s == kWatchStateNone || s == kWatchStateWaiting;
            }
        // Checked after delivery, so events that arrived since the last wait are stored before
        // deciding whether to block again.
        if (!waiting) return true;
        if (g_run.wait_for(kEventWatchEvaluated, 5000) < 0) return false;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // 600 measured frames by default; ten more are drawn first as warm-up.
    int frames = argc > 1 ? atoi(argv[1]) : 600;
    SettingsInitDefaults(&g_settings, &g_app);
    if (!AppStateInit(&g_app, &g_settings)) return 2;
    // Value records ask the watch rows whether a row is expanded through this hook.
    vrec_set_expand_hook(WatchIsRowExpandedCallback);
    // Each window: 100 rows (watch rows and expanded children) of several kinds.
    const char* sets[][3] = {{"g_array, 99", nullptr, nullptr},
                             {"g_nodes, 49", "g_big, 48", nullptr},
                             {"g_derived", "g_array, 93", nullptr},
                             {"g_flags", "g_shape", "g_big, 85"}};
    // Windows w and w+4 get the same set from sets[w % 4]; passing entries.count as the index
    // appends each expression.
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchWindow* window = &g_app.watch_windows[w];
        window->ShowWnd = 1;
        for (const char* text : sets[w % 4])
            if (text) WatchSetExpression(&g_app, window, window->entries.count, text, static_cast<u32>(strlen(text)));
    }
    if (g_run.launch(KESTRUNE_TARGETS_DIR "/watch_rows_target.exe") != 0) return 3;
    g_app.engine = g_run.state;
    // Each window's list is registered before the debuggee is continued to its stop, so the
    // watches are evaluated at that stop.
    for (u32 w = 0; w < kWatchWindowCount; w++) RegisterWatchList(&g_app.watch_windows[w].entries, g_run.state, &g_app.watch_windows[w]);
    if (engine_continue_execution(g_run.state) != 0 || g_run.wait_for(kEventStopped) < 0 || g_run.wait_stopped() < 0) return 4;
    g_app.target_state = kTargetStopped;
    if (!Settle()) return 5;
    // Every top-level entry is expanded one at a time, settling after each, because a window holds
    // a single tree_request.
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchWindow* window = &g_app.watch_windows[w];
        for (i32 i = 0; i < window->entries.count; i++) {
            window->tree_request = WatchTreeRequest{kWatchTreeExpand, window->entries.data[i].id, 0};
            WatchServiceTreeRequests(&g_app);
            if (!Settle()) return 6;
        }
    }

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null ini name keeps ImGui from reading or writing window layout between runs.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    unsigned char* pixels;
    int width, height;
    // Builds the font atlas, which NewFrame needs; the pixels are not used because nothing is
    // rendered.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    std::vector<double> times;
    u32 rows = 0;
    for (int f = 0; f < frames + 10; f++) {
        io.DeltaTime = 1.0f / 60.0f;
        LARGE_INTEGER t0, t1, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&t0);
        ImGui::NewFrame();
        // Recounted every frame, so the printed count is the last frame's.
        rows = 0;
        for (u32 w = 0; w < kWatchWindowCount; w++) {
            // Four columns of 480 by two rows of 540 pixels tile the 1920 by 1080 display.
            ImGui::SetNextWindowPos(ImVec2(static_cast<float>(w % 4) * 480.0f, static_cast<float>(w / 4) * 540.0f), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(476, 536), ImGuiCond_Always);
            WatchWindowDrawResult out;
            DrawWatchWindow(&out, &g_app, &g_app.watch_windows[w], 0);
            rows += static_cast<u32>(g_app.watch_windows[w].selection.count - 1);
        }
        ImGui::Render();
        QueryPerformanceCounter(&t1);
        // Ticks to milliseconds: for example, 25,000 ticks at a frequency of 10,000,000 give 2.5
        // ms.
        if (f >= 10) times.push_back(static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart));
    }
    // Sorted so the median and 95th percentile are read by index: with 600 frames, times[300] and
    // times[570].
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    printf("watch windows: 8, rows drawn per frame: %u, frames: %d\n", rows, frames);
    printf("frame time (wall clock): mean %.3f ms, median %.3f ms, 95th percentile %.3f ms\n", sum / static_cast<double>(times.size()),
           times[times.size() / 2], times[times.size() * 95 / 100]);
    ImGui::DestroyContext();
    g_run.finish();
    return 0;
}
