// Frame benchmark: the real window over a stopped debuggee with every debugger window open (eight watch windows
// of 100 watches, a 10,000-line source file at its middle, the disassembly, a memory window, registers, call
// stack, threads, modules, breakpoints, output). Measures the CPU time of the UI thread per frame drawn by the
// main loop at its own pace, and of the whole process (Wine's Direct3D runs on threads of its own); the same
// frames in their parts (the library's frame up to its draw data, which is the program's own share, the drawing
// and Present); the process's CPU use at rest with the window in front and behind another window; and the time
// from F10 to the new line drawn, against the same step through the engine alone.
//
//   frame_bench.exe [frames]     (600 by default; needs a display)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "app/app_frame.h"
#include "app/app_main.h"
#include "app/render_device.h"
#include "bench/frame/window_bench_support.h"
#include "engine/interface/run_interface.h"
#include "imgui.h"
#include "session/controller/debug_controller.h"
#include "session/model/session_hooks.h"
#include "ui/code/source_file_load.h"
#include "ui/watch/watch_list_ops.h"

namespace {

constexpr u32 kWatchRows = 100;
constexpr u32 kSourceLines = 10000;

bool WriteLongSource(const char* path) {
    FILE* f = fopen(path, "w");
    if (!f) return false;
    for (u32 i = 1; i <= kSourceLines; i++)
        fprintf(f, "    value_%05u = compute(value_%05u, %u) + table[%u] * factor;  /* line %u */\n", i, i > 1 ? i - 1 : i,
                i * 7, i % 97, i);
    fclose(f);
    return true;
}

void OpenEveryWindow(AppState* app) {
    Settings* s = app->settings;
    s->threads_window.ShowWnd = s->modules_window.ShowWnd = s->registers_window.ShowWnd = 1;
    s->call_stack_window.ShowWnd = s->output_window.ShowWnd = 1;
    app->breakpoints_window_shown = 1;
    app->disassembly.ShowWnd = 1;
    for (WatchWindow& w : app->watch_windows) w.ShowWnd = 1;
    app->memory_windows[0].ShowWnd = 1;
    strcpy(app->memory_windows[0].expression, "&g_values");
    app->memory_windows[0].goto_request = 1;
}

void AddWatches(AppState* app) {
    static const char* const kForms[] = {"g_values[%u]", "g_weights[%u]", "g_names[%u]", "g_values[%u] * 2",
                                         "&g_values[%u]", "g_weights[%u] + 1.5", "(char)g_values[%u]", "g_values"};
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        for (u32 i = 0; i < kWatchRows; i++) {
            char text[64];
            u32 index = w == 1 || w == 5 ? i % 64 : (w == 2 ? i % 8 : i);
            int n = snprintf(text, sizeof(text), kForms[w], index);
            WatchSetExpression(app, &app->watch_windows[w], -1, text, (u32)n);
        }
    }
}



// The loop at rest for that long, its window in front or behind one of the bench's own: the process's CPU use
// and the frames drawn.
void RestCpu(AppState* app, double seconds, bool active) {
    static HWND cover;
    if (!active && !cover)
        cover = CreateWindowExA(0, "STATIC", "frame_bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(active ? g_AppShell.main_window : cover);
    // The change of focus and what it owes are drawn first.
    double settle = WallMs();
    while (WallMs() - settle < 1000.0) Passes(app, 1);
    u64 frames = g_AppShell.frames_drawn;
    double p0 = ProcessCpuMs(), w0 = WallMs();
    while (WallMs() - w0 < seconds * 1000.0) Passes(app, 1);
    double wall = WallMs() - w0;
    printf("at rest %s for %.1f s: process CPU %.2f%% of a core, %llu frames drawn (in front: %d)\n",
           active ? "in front" : "behind another window", wall / 1000.0, (ProcessCpuMs() - p0) / wall * 100.0,
           (unsigned long long)(g_AppShell.frames_drawn - frames), GetForegroundWindow() == g_AppShell.main_window);
}

// When the event drain last showed a stop (performance-counter ticks): the window's hook that disassembles
// around a stop, wrapped.
i64 g_stop_shown_ticks;
SessionHooks g_timed_hooks;
bool (*g_update_function_disassembly)(AppState*, u64);

bool TimedUpdateFunctionDisassembly(AppState* app, u64 address) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_stop_shown_ticks = now.QuadPart;
    return g_update_function_disassembly(app, address);
}

// F10 pressed (a key event sent to the window in front) to the end of the frame that drew the new line, and the
// same step made through the engine alone.
void StepLatency(AppState* app, u32 steps) {
    g_timed_hooks = *app->hooks;
    g_update_function_disassembly = g_timed_hooks.update_function_disassembly;
    g_timed_hooks.update_function_disassembly = TimedUpdateFunctionDisassembly;
    app->hooks = &g_timed_hooks;
    SetForegroundWindow(g_AppShell.main_window);
    double settle = WallMs();
    while (WallMs() - settle < 1000.0) Passes(app, 1);
    std::vector<double> to_stop, to_drawn;
    for (u32 i = 0; i < steps; i++) {
        u64 address = app->stop_mark.address;
        double t0 = WallMs();
        SendKeyPress(VK_F10);
        // The drain shows a stop (its disassembly, source and stop mark) when it applies it; the first frame
        // begun after that draws the new line.
        g_stop_shown_ticks = 0;
        while (!(g_stop_shown_ticks && g_AppShell.last_frame_time > g_stop_shown_ticks) && WallMs() - t0 < 5000.0)
            Passes(app, 1);
        to_drawn.push_back(WallMs() - t0);
        double rest = WallMs();
        while (WallMs() - rest < 300.0) Passes(app, 1);
        // The same step through the engine alone, from the same kind of stop: the request to the engine's
        // stopped state (the engine counts as running from the request on; it evaluates the watches before
        // it enters the stop).
        if (!app->engine) continue;
        u64 before = app->stop_mark.address;
        double e0 = WallMs();
        if (engine_step_over_by_line(app->engine) != 0) continue;
        u8 running = 1;
        while (engine_is_target_running(app->engine, &running) == 0 && running && WallMs() - e0 < 5000.0) Sleep(0);
        to_stop.push_back(WallMs() - e0);
        // The window takes the stop as it takes any other before the next key.
        while (app->stop_mark.address == before && WallMs() - e0 < 5000.0) Passes(app, 1);
        // The step's settle frames end before the next key.
        rest = WallMs();
        while (WallMs() - rest < 300.0) Passes(app, 1);
    }
    if (to_stop.empty()) to_stop.push_back(0.0);
    std::sort(to_stop.begin(), to_stop.end());
    std::sort(to_drawn.begin(), to_drawn.end());
    printf("F10 to the new line drawn: median %.1f ms (%.1f-%.1f); the same step through the engine alone: median "
           "%.1f ms (%.1f-%.1f)\n",
           to_drawn[to_drawn.size() / 2], to_drawn.front(), to_drawn.back(), to_stop[to_stop.size() / 2],
           to_stop.front(), to_stop.back());
}

}  // namespace

int main(int argc, char** argv) {
    u32 frames = argc > 1 ? (u32)atoi(argv[1]) : 600;
    if (frames < 10) frames = 10;
    char folder[MAX_PATH];
    WindowBenchSettingsFolder("frame-bench", folder);
    char program[] = KESTRUNE_BENCH_DIR "\\frame_target.exe";
    // Stopped at the breakpoint in the debuggee's loop.
    const char* source = KESTRUNE_SOURCE_DIR "\\bench\\frame\\frame_target.c";
    AppState* app = WindowBenchStartStopped("frame_bench", argv[0], folder, program, source,
                                            LineOf(source, "total += g_values[i]"));
    if (!app) return 1;

    OpenEveryWindow(app);
    AddWatches(app);
    char long_source[MAX_PATH];
    snprintf(long_source, sizeof(long_source), "%s\\long_source.c", folder);
    if (!WriteLongSource(long_source) || !app->hooks->open_source_file_at_line(app, long_source, kSourceLines / 2, 1))
        printf("frame_bench: the 10,000-line source file did not open\n");
    // The watch results arrive and the views settle.
    Passes(app, 120);

    // Frames through the real loop at its own pace, each owed as a change owes it (a held key or a running
    // animation draws one frame a refresh like this).
    std::vector<double> ui, process, wall;
    for (u32 i = 0; i < frames; i++) {
        u64 before = g_AppShell.frames_drawn;
        double c0 = ThreadCpuMs(), p0 = ProcessCpuMs(), w0 = WallMs();
        g_AppShell.frames_owed = 1;
        while (g_AppShell.frames_drawn == before) Passes(app, 1);
        ui.push_back(ThreadCpuMs() - c0);
        process.push_back(ProcessCpuMs() - p0);
        wall.push_back(WallMs() - w0);
    }
    // The same frames in their parts, one a refresh: the library's frame with every window up to its draw data
    // (the program's own share), the draw data handed to Direct3D, and Present.
    std::vector<double> build_cpu, build_wall, draw_cpu, present_cpu;
    static const float kClear[4] = {0.247f, 0.247f, 0.247f, 1.0f};
    for (u32 i = 0; i < frames; i++) {
        // As the loop does: no frame while the renderer still draws the one before.
        while (RenderFrameInFlight()) Sleep(2);
        double start = WallMs();
        double c0 = ThreadCpuMs(), w0 = WallMs();
        ImGui::NewFrame();
        AppFrameContents(app, &g_AppShell);
        ImGui::Render();
        double c1 = ThreadCpuMs();
        build_cpu.push_back(c1 - c0);
        build_wall.push_back(WallMs() - w0);
        ID3D11DeviceContext* ctx = g_render_device.context;
        if (ctx && g_render_device.main_rtv) {
            ctx->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
            ctx->ClearRenderTargetView(g_render_device.main_rtv, kClear);
            RenderDrawData(ImGui::GetDrawData());
        }
        double c2 = ThreadCpuMs();
        draw_cpu.push_back(c2 - c1);
        if (g_render_device.swap_chain) {
            g_render_device.swap_chain->Present(1, 0);
            RenderEndFrame();
        }
        present_cpu.push_back(ThreadCpuMs() - c2);
        double left = 1000.0 / 60.0 - (WallMs() - start);
        if (left > 1.0) Sleep((DWORD)left);
    }
    auto report = [](const char* what, std::vector<double> v) {
        double sum = 0;
        for (double x : v) sum += x;
        std::sort(v.begin(), v.end());
        printf("%-34s mean %6.2f ms  median %6.2f ms  p95 %6.2f ms\n", what, sum / (double)v.size(), v[v.size() / 2],
               v[v.size() * 95 / 100]);
    };
    u32 watches = 0;
    for (const WatchWindow& w : app->watch_windows) watches += (u32)w.entries.count;
    printf("frame_bench: %u frames of a %dx%d window, stopped debuggee, %u watches in 8 windows, a %u-line source,\n"
           "the disassembly, a memory window, registers, call stack, threads, modules, breakpoints and output open\n",
           frames, (int)ImGui::GetIO().DisplaySize.x, (int)ImGui::GetIO().DisplaySize.y, watches, kSourceLines);
    report("UI thread CPU per frame", ui);
    report("process CPU per frame (all threads)", process);
    report("wall time per frame", wall);
    report("building the frame: UI thread CPU", build_cpu);
    report("building the frame: wall", build_wall);
    report("drawing through Direct3D: CPU", draw_cpu);
    report("Present: CPU", present_cpu);
    RestCpu(app, 10.0, true);
    RestCpu(app, 10.0, false);
    StepLatency(app, 20);

    if (app->engine) engine_terminate_process(app->engine, 0);
    DebugStopAndWait(app);
    AppShutDown(GetModuleHandleW(nullptr));
    return 0;
}
