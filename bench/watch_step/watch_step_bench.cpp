// Watch step benchmark: the rate of line steps over a loop whose lines change globals and locals, with no watch
// and with 100 watches (array elements, structure members, locals, indexed by the loop's counter), in the real
// window (kestrune.exe's own code in this process: F10 sent to the window, a step done when the stop is drained,
// every watch has its result for it and a frame has drawn them) and through kdrive (a child process driven over
// its standard input: `next`, done when its stop line and every watch's tree are printed), each on a debuggee of
// its own built from the same program; kdrive prints each watch's own value, as the window shows a watch not
// expanded). Rounds alternate which goes first; ratios are taken within a round.
//
//   watch_step_bench.exe [steps] [rounds]     (40 and 5 by default; needs a display)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "bench/frame/window_bench_support.h"
#include "engine/interface/run_interface.h"
#include "session/controller/debug_controller.h"
#include "ui/watch/watch_list_ops.h"

namespace {

constexpr u32 kWatchCount = 100;
constexpr double kStepBoundMs = 10000.0;

// The 100 watches: elements and members at fixed places, locals, and places that move with the loop's counter.
std::vector<std::string> WatchTexts() {
    std::vector<std::string> texts;
    char text[64];
    for (u32 i = 0; i < 32; i++) snprintf(text, sizeof(text), "g_values[%u]", i), texts.push_back(text);
    for (u32 i = 0; i < 16; i++) snprintf(text, sizeof(text), "g_weights[%u]", i), texts.push_back(text);
    for (u32 i = 0; i < 16; i++) snprintf(text, sizeof(text), "g_items[%u].id", i), texts.push_back(text);
    for (u32 i = 0; i < 8; i++) snprintf(text, sizeof(text), "g_items[%u].weight", i), texts.push_back(text);
    for (u32 i = 0; i < 8; i++) snprintf(text, sizeof(text), "window[%u]", i), texts.push_back(text);
    static const char* const kMoving[] = {"g_steps", "i", "sum", "current.id", "current.weight", "current",
                                          "g_values[i % 64]", "g_weights[i % 32]", "g_items[i % 16]",
                                          "g_items[i % 16].weight", "window[i % 8]", "g_values[(i * 7) % 64]",
                                          "sum * 2", "current.tag", "g_items[3].tag", "&g_items[i % 16]",
                                          "g_values", "g_items[i % 16].id + sum", "i * 3", "g_steps - i"};
    for (const char* t : kMoving) texts.push_back(t);
    texts.resize(kWatchCount);
    return texts;
}


bool WatchesWaiting(const AppState* app) {
    const WatchEntryList& list = app->watch_windows[0].entries;
    for (i32 i = 0; i < list.count; i++)
        if (list.data[i].result_state == kWatchStateWaiting) return true;
    return false;
}

bool WatchesUnsettled(const AppState* app) {
    const WatchEntryList& list = app->watch_windows[0].entries;
    for (i32 i = 0; i < list.count; i++)
        if (list.data[i].result_state == kWatchStateWaiting || list.data[i].result_state == kWatchStateNone)
            return true;
    return false;
}

// Watch 1 holds exactly these watches, each with its first result, and the frames they owe are drawn.
void SetWindowWatches(AppState* app, const std::vector<std::string>& texts) {
    WatchWindow* window = &app->watch_windows[0];
    while (window->entries.count) WatchRemove(app, window, window->entries.count - 1);
    for (const std::string& t : texts) WatchSetExpression(app, window, -1, t.c_str(), (u32)t.size());
    double start = WallMs();
    while (WatchesUnsettled(app) && WallMs() - start < 5000.0) Passes(app, 1);
    Passes(app, 30);
}

struct WindowRun {
    double total_ms;     // the steps, each to its frame with every watch drawn
    double taken_ms;     // summed: F10 to the step started (the frame that read the key)
    double stop_ms;      // summed: F10 to the stop drained
    double watches_ms;   // summed: F10 to the last watch result stored
    double ui_cpu_ms;    // the UI thread's CPU over the steps
    u64 frames;          // frames drawn over the steps
    u32 late;            // steps that hit the bound
    u32 refocused;       // steps before which the window had lost the front and was brought back
};

// That many F10 presses, one after the other, each done when the stop is drained, every watch of Watch 1 has its
// result for the stop and a frame has been drawn after that.
WindowRun WindowSteps(AppState* app, u32 steps) {
    WindowRun run = {};
    SetForegroundWindow(g_AppShell.main_window);
    if (GetForegroundWindow() != g_AppShell.main_window) printf("watch_step_bench: the window is not in front\n");
    u64 frames0 = g_AppShell.frames_drawn;
    double cpu0 = ThreadCpuMs(), t_start = WallMs();
    for (u32 s = 0; s < steps; s++) {
        u64 address = app->stop_mark.address;
        if (GetForegroundWindow() != g_AppShell.main_window) {
            run.refocused++;
            SetForegroundWindow(g_AppShell.main_window);
        }
        double t0 = WallMs();
        SendKeyPress(VK_F10);
        while (DebugIsStopped(app) && app->stop_mark.address == address && WallMs() - t0 < kStepBoundMs)
            Passes(app, 1);
        run.taken_ms += WallMs() - t0;
        while (!(DebugIsStopped(app) && app->stop_mark.address != address) && WallMs() - t0 < kStepBoundMs)
            Passes(app, 1);
        run.stop_ms += WallMs() - t0;
        while (WatchesWaiting(app) && WallMs() - t0 < kStepBoundMs) Passes(app, 1);
        run.watches_ms += WallMs() - t0;
        u64 frames = g_AppShell.frames_drawn;
        while (g_AppShell.frames_drawn == frames && WallMs() - t0 < kStepBoundMs) Passes(app, 1);
        if (WallMs() - t0 >= kStepBoundMs) run.late++;
    }
    run.total_ms = WallMs() - t_start;
    run.ui_cpu_ms = ThreadCpuMs() - cpu0;
    run.frames = g_AppShell.frames_drawn - frames0;
    return run;
}

// kdrive as a child process: commands written to its standard input, its lines read from its standard output.
struct Kdrive {
    PROCESS_INFORMATION process;
    HANDLE to_child;
    HANDLE from_child;
    std::string pending;
};

bool KdriveStart(Kdrive* k) {
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE child_in, child_out;
    if (!CreatePipe(&child_in, &k->to_child, &sa, 0) || !CreatePipe(&k->from_child, &child_out, &sa, 0)) return false;
    SetHandleInformation(k->to_child, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(k->from_child, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = child_in;
    si.hStdOutput = child_out;
    si.hStdError = child_out;
    char command[] = "\"" KESTRUNE_TOOLS_DIR "\\kdrive.exe\" --stop-wait 60000";
    bool ok = CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &k->process);
    CloseHandle(child_in);
    CloseHandle(child_out);
    return ok;
}

void KdriveSend(Kdrive* k, const std::string& text) {
    DWORD written = 0;
    WriteFile(k->to_child, text.data(), (DWORD)text.size(), &written, nullptr);
}

// Reads lines up to the line "ok" (the marker sent after the commands); counts the lines that start with the
// prefix and those that say a watch had no result. False when kdrive ended first.
bool KdriveUntilOk(Kdrive* k, const char* prefix, u32* prefixed, u32* missing) {
    char buffer[65536];
    for (;;) {
        size_t end;
        while ((end = k->pending.find('\n')) != std::string::npos) {
            std::string line = k->pending.substr(0, end);
            k->pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "ok") return true;
            if (prefix && line.compare(0, strlen(prefix), prefix) == 0) ++*prefixed;
            if (line.find("! no result") != std::string::npos) ++*missing;
            if (line.compare(0, 5, "error") == 0) printf("kdrive: %s\n", line.c_str());
        }
        DWORD read = 0;
        if (!ReadFile(k->from_child, buffer, sizeof(buffer), &read, nullptr) || read == 0) return false;
        k->pending.append(buffer, read);
    }
}

bool KdriveSetUp(Kdrive* k, const char* program, const char* source, u32 line, const std::vector<std::string>& texts) {
    if (!KdriveStart(k)) return false;
    std::string script = std::string("launch \"") + program + "\"\nbreak \"" + source + ":" + std::to_string(line) +
                         "\"\ncontinue\n";
    // Each watch's own value alone, as the window shows a watch not expanded.
    script += "expand 0\n";
    for (const std::string& t : texts) script += "watch " + t + "\n";
    script += "stop-wait 60000\n";
    KdriveSend(k, script);
    u32 stops = 0, missing = 0;
    // The first "ok" is the expand's, the second the marker's.
    return KdriveUntilOk(k, "stop breakpoint", &stops, &missing) && KdriveUntilOk(k, nullptr, &stops, &missing) &&
           stops == 1;
}

struct KdriveRun {
    double total_ms;
    u32 stops;
    u32 missing;
};

KdriveRun KdriveSteps(Kdrive* k, u32 steps) {
    KdriveRun run = {};
    std::string script;
    for (u32 s = 0; s < steps; s++) script += "next\n";
    script += "stop-wait 60000\n";
    double t0 = WallMs();
    KdriveSend(k, script);
    KdriveUntilOk(k, "stop ", &run.stops, &run.missing);
    run.total_ms = WallMs() - t0;
    return run;
}

void KdriveEnd(Kdrive* k) {
    KdriveSend(k, "kill\nquit\n");
    WaitForSingleObject(k->process.hProcess, 10000);
    CloseHandle(k->process.hProcess);
    CloseHandle(k->process.hThread);
    CloseHandle(k->to_child);
    CloseHandle(k->from_child);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void Summary(const char* what, const std::vector<double>& v) {
    printf("%-44s median %6.3f (%.3f-%.3f)\n", what, Median(v), *std::min_element(v.begin(), v.end()),
           *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    u32 steps = argc > 1 ? (u32)atoi(argv[1]) : 40;
    u32 rounds = argc > 2 ? (u32)atoi(argv[2]) : 5;
    if (steps < 1) steps = 1;
    if (rounds < 1) rounds = 1;
    char folder[MAX_PATH];
    WindowBenchSettingsFolder("watch-step-bench", folder);
    char program[] = KESTRUNE_BENCH_DIR "\\watch_step_target.exe";
    const char* source = KESTRUNE_SOURCE_DIR "\\bench\\watch_step\\watch_step_target.c";
    u32 line = LineOf(source, "g_values[i % 64] += (int)i;");
    std::vector<std::string> texts = WatchTexts();

    Kdrive bare = {}, watched = {};
    if (!KdriveSetUp(&bare, program, source, line, {}) || !KdriveSetUp(&watched, program, source, line, texts)) {
        printf("watch_step_bench: kdrive did not stop at %s:%u\n", source, line);
        return 1;
    }

    printf("watch_step_bench: both kdrive runs stopped at line %u\n", line);
    AppState* app = WindowBenchStartStopped("watch_step_bench", argv[0], folder, program, source, line);
    if (!app) return 1;
    app->watch_windows[0].ShowWnd = 1;
    SetForegroundWindow(g_AppShell.main_window);
    double settle = WallMs();
    while (WallMs() - settle < 1000.0) Passes(app, 1);

    printf("watch_step_bench: %u line steps a run, %u rounds, 0 and %u watches (Watch 1 in the window)\n", steps,
           rounds, kWatchCount);
    std::vector<double> w0_rate, w100_rate, k0_rate, k100_rate, window_cost, kdrive_cost, vs_kdrive0, vs_kdrive100;
    for (u32 r = 0; r < rounds; r++) {
        bool window_first = r % 2 == 0;
        WindowRun w[2];
        KdriveRun k[2];
        for (u32 c = 0; c < 2; c++) {
            for (u32 turn = 0; turn < 2; turn++) {
                if ((turn == 0) == window_first) {
                    SetWindowWatches(app, c ? texts : std::vector<std::string>());
                    w[c] = WindowSteps(app, steps);
                } else {
                    k[c] = KdriveSteps(c ? &watched : &bare, steps);
                }
            }
        }
        double rw0 = steps * 1000.0 / w[0].total_ms, rw100 = steps * 1000.0 / w[1].total_ms;
        double rk0 = steps * 1000.0 / k[0].total_ms, rk100 = steps * 1000.0 / k[1].total_ms;
        printf("round %u (%s first): window %.1f / %.1f steps/s (0 / 100 watches; step started %.1f / %.1f ms, stop drained %.1f / %.1f ms, "
               "watches in %.1f / %.1f ms, a step %.1f / %.1f ms, UI CPU %.1f / %.1f ms, frames %.1f / %.1f a step, "
               "late %u / %u, refocused %u / %u); kdrive %.1f / %.1f steps/s (stops %u / %u, no result %u)\n",
               r, window_first ? "window" : "kdrive", rw0, rw100, w[0].taken_ms / steps, w[1].taken_ms / steps, w[0].stop_ms / steps, w[1].stop_ms / steps,
               w[0].watches_ms / steps, w[1].watches_ms / steps, w[0].total_ms / steps, w[1].total_ms / steps,
               w[0].ui_cpu_ms / steps, w[1].ui_cpu_ms / steps, (double)w[0].frames / steps,
               (double)w[1].frames / steps, w[0].late, w[1].late, w[0].refocused, w[1].refocused, rk0, rk100, k[0].stops, k[1].stops,
               k[0].missing + k[1].missing);
        w0_rate.push_back(rw0);
        w100_rate.push_back(rw100);
        k0_rate.push_back(rk0);
        k100_rate.push_back(rk100);
        window_cost.push_back(rw100 / rw0);
        kdrive_cost.push_back(rk100 / rk0);
        vs_kdrive0.push_back(rw0 / rk0);
        vs_kdrive100.push_back(rw100 / rk100);
    }
    Summary("window, no watch: steps/s", w0_rate);
    Summary("window, 100 watches: steps/s", w100_rate);
    Summary("kdrive, no watch: steps/s", k0_rate);
    Summary("kdrive, 100 watches: steps/s", k100_rate);
    Summary("window: 100 watches / none (rate)", window_cost);
    Summary("kdrive: 100 watches / none (rate)", kdrive_cost);
    Summary("window / kdrive, no watch", vs_kdrive0);
    Summary("window / kdrive, 100 watches", vs_kdrive100);

    KdriveEnd(&bare);
    KdriveEnd(&watched);
    if (app->engine) engine_terminate_process(app->engine, 0);
    DebugStopAndWait(app);
    AppShutDown(GetModuleHandleW(nullptr));
    return 0;
}
