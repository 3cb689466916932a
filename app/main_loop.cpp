// The main loop: window messages, frames drawn only when something changed and at most at the display's rate,
// an alertable wait between them, the engine's events, the watch windows' expand and collapse requests, the
// control pipes and the title.
#include "app/app_frame.h"
#include "app/app_hooks.h"
#include "app/app_main.h"
#include "app/frame_settle.h"
#include "app/main_window.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "protocol/pipe_driver.h"
#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"
#include "ui/code/source_file_load.h"
#include "ui/common/frame_requests.h"
#include "ui/watch/watch_row_tree.h"

// The longest wait with nothing to do: the pipes' retries to listen again run on the wake-ups.
static const DWORD kIdleWaitMs = 2000;
// QS_ALLINPUT as Windows 8 and later define it (raw input, touch and pointer input included).
static const DWORD kAllInput = 0x1CFF;
// Frames drawn after a change: the library settles its state (a popup opening, a hovered item, the
// keyboard's focus) over a couple of frames after an input.
static const u32 kSettleFrames = 3;
// Frames in a row that changed the picture with no change from outside, after which the picture's changes
// owe no more frames (a second at the display's rate).
static const u32 kChangedFramesMax = 60;
static const u32 kDefaultRefreshHz = 60;
// The system's own timer message (Wine blinks the caret of the input method's window with it, a few times a
// second): it changes nothing the frames show.
static const UINT kSystemTimer = 0x0118;
// How soon a frame held back while the renderer is busy is looked at again: first, at the longest, and how long
// a frame is held back at most.
static const DWORD kInFlightRecheckFirstMs = 2;
static const DWORD kInFlightRecheckMaxMs = 16;
static const i64 kInFlightLimitMs = 250;
// How often the engine is looked at while the target runs, when nothing else wakes the loop: a stop's notice
// comes once the engine has entered the stop (its call stacks and watches made), and its event is in the
// queue before that.
static const DWORD kRunningPollMs = 10;
// How long frames wait for the stop of a run just started by a launch or an attach, at most: under Wine the
// process is made by forking the window's process, which takes longer the more the window's threads touch
// memory meanwhile (frames rendered then cost the launch 20-30 ms), and a launch to `main` mostly stops
// within this time, so that its first frame shows the stop.
static const i64 kStartHoldMs = 250;
// The most handles one wait takes: the system's limit less the one it keeps for the messages.
static const u32 kWaitHandlesMax = MAXIMUM_WAIT_OBJECTS - 1;
// With more open source files than the wait can hold besides the pipes, their folders' notifications are
// looked at this often.
static const DWORD kChangePollMs = 250;

struct FramePacing {
    i64 ticks_per_second;  // of the performance counter
    i64 frame_ticks;       // between two frames at the display's refresh rate
    DWORD recheck_ms;      // the last wait for a renderer still drawing the frame before; 0 when it was done
};
static FramePacing g_pacing;

static i64 now_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The display's refresh rate where the system tells it, else 60 Hz.
static void init_pacing() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    u32 hz = kDefaultRefreshHz;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency >= 30 &&
        mode.dmDisplayFrequency <= 360)
        hz = mode.dmDisplayFrequency;
    g_pacing.ticks_per_second = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    g_pacing.frame_ticks = g_pacing.ticks_per_second / hz;
}

static DWORD ticks_to_ms_rounded_up(i64 ticks) {
    if (ticks <= 0) return 0;
    i64 ms = (ticks * 1000 + g_pacing.ticks_per_second - 1) / g_pacing.ticks_per_second;
    return ms > kIdleWaitMs ? kIdleWaitMs : (DWORD)ms;
}

// A change (a message, input taken, an engine event, a pipe request) owes the frames that settle it, and
// starts a new count of frames that changed the picture on their own.
static void owe_frames(AppShell* shell) {
    if (shell->frames_owed < kSettleFrames) shell->frames_owed = kSettleFrames;
    shell->changed_frames = 0;
}

static bool dispatch_one(MSG* msg) {
    if (!PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return true;
}

// What the loop does next: a frame (or, without a device, a try to make it) once wait_ms have passed, or
// nothing but the wait.
struct FramePlan {
    bool frame;
    DWORD wait_ms;
};

static FramePlan plan_frame(AppState* app, AppShell* shell) {
    // A WM_USER taken by a message loop of a dialog or message box still asks for frames.
    if (shell->redraw_request) {
        shell->redraw_request = 0;
        owe_frames(shell);
    }
    if (!g_render_device.device) return FramePlan{true, AppDeviceRetryWaitMs(shell)};
    i64 since_last = now_ticks() - shell->last_frame_time;
    // Minimised, frames only take the keys still queued (the window lost the keyboard with keys held).
    bool wanted = IsIconic(shell->main_window)
                      ? Win32InputPending()
                      : shell->frames_owed > 0 || shell->frames_drawn == 0 || Win32InputPending();
    if (wanted) {
        // A run just set going: the next frame shows its stop if it comes within the hold (never before the
        // window's first frame, which a start from the command line would otherwise hold).
        if (shell->run_hold_until && app->target_state == kTargetRunning && shell->frames_drawn > 0) {
            i64 left = shell->run_hold_until - now_ticks();
            if (left > 0) return FramePlan{true, ticks_to_ms_rounded_up(left)};
        }
        shell->run_hold_until = 0;
        if (since_last < g_pacing.frame_ticks)
            return FramePlan{true, ticks_to_ms_rounded_up(g_pacing.frame_ticks - since_last)};
        // A renderer still drawing the frame before (a slow software renderer) is asked again a little later,
        // sleeping, each time a little later than the last (each question costs): handed a frame now, Wine's
        // Present would spin until it caught up. One that never answers holds no frame back for long.
        if (since_last < g_pacing.ticks_per_second * kInFlightLimitMs / 1000 && RenderFrameInFlight()) {
            g_pacing.recheck_ms = g_pacing.recheck_ms ? g_pacing.recheck_ms * 2 : kInFlightRecheckFirstMs;
            if (g_pacing.recheck_ms > kInFlightRecheckMaxMs) g_pacing.recheck_ms = kInFlightRecheckMaxMs;
            return FramePlan{true, g_pacing.recheck_ms};
        }
        g_pacing.recheck_ms = 0;
        return FramePlan{true, 0};
    }
    // The library saves its settings a moment after they changed, counted on the frames' time: one frame
    // once that moment has come (at the pace of the display), which saves them. Waiting a refresh again
    // and again instead would never draw it: the loop would wake at the display's rate for good.
    float save_in = ImGui::GetCurrentContext() ? GImGui->SettingsDirtyTimer : 0.0f;
    if (save_in > 0.0f) {
        i64 due = (i64)(save_in * (float)g_pacing.ticks_per_second);
        if (due < g_pacing.frame_ticks) due = g_pacing.frame_ticks;
        return FramePlan{true, ticks_to_ms_rounded_up(due - since_last)};
    }
    return FramePlan{false, kIdleWaitMs};
}

// Whether the frame just drawn needs the next one without any new input: a held key repeats, a held button
// drags, a window's delay or animation runs, the library finishes next frame what this one asked for (a focus
// moved, a tab chosen, a popup opened, a window appearing), the Ctrl+L chord waits for its second key, keys
// still queued, the engine is still entering a stop.
static bool frame_runs_on(AppState* app, AppShell* shell) {
    bool requested = UiTakeNextFrameRequest();
    const ImGuiIO& io = ImGui::GetIO();
    bool held = false;
    for (bool down : io.MouseDown) held = held || down;
    for (bool down : io.KeysDown) held = held || down;
    return requested || held || shell->chord_active || app->stop_entering || Win32InputPending() ||
           LibraryWantsNextFrame();
}

// Whether the frame just shown drew another picture than the frame shown before it: what one change sets
// going (a request the next frame serves, a page read for an address typed, a window chosen by a chord's
// second key) can take several frames to reach the screen, and each frame that still changed the picture
// owes the next one. Content that changes with every frame without end stops owing after a while, so that the
// window at rest never draws at the display's rate.
static bool picture_changed(AppShell* shell) {
    u64 fingerprint = DrawDataFingerprint(ImGui::GetDrawData());
    bool changed = fingerprint != shell->last_fingerprint;
    shell->last_fingerprint = fingerprint;
    if (!changed) return false;
    return ++shell->changed_frames <= kChangedFramesMax;
}

// While the target runs nothing on the screen changes by itself: a stop or an exit comes as engine events,
// and what the engine does unannounced (a stop entered, a resume of its own) shows in the target's state,
// polled here without drawing. Frames drawn only to poll it would take the processor from the target and
// the debug thread while they launch and run.
static void poll_running_target(AppState* app, AppShell* shell) {
    if (app->target_state != kTargetRunning) return;
    DebugRefreshTargetState(app);
    if (app->target_state != kTargetRunning) owe_frames(shell);
}

// Frames wait for a run's stop until `until` at least.
static void hold_frames_until(AppShell* shell, i64 until) {
    if (until > shell->run_hold_until) shell->run_hold_until = until;
}

// A launch or attach being made holds the frames once, from when the loop first sees it (the pass before
// the frame is planned, also for a start begun by the frame before).
static void hold_frames_for_start(AppState* app, AppShell* shell) {
    if (!app->starting.engine) {
        shell->start_held = 0;
        return;
    }
    if (shell->start_held) return;
    shell->start_held = 1;
    hold_frames_until(shell, now_ticks() + g_pacing.ticks_per_second * kStartHoldMs / 1000);
}

static void draw_frame(AppState* app, AppShell* shell) {
    i64 last_shown = shell->last_frame_time;
    shell->last_frame_time = now_ticks();
    bool had_device = g_render_device.device != nullptr;
    AppFrame(app);
    if (!g_render_device.device) return;
    if (shell->frame_held_back) {
        // Not shown: the pace counts from the frame last shown, and the frames still owed stay owed. A step
        // or a continue waits a refresh for its stop; a start holds the frames longer (above).
        hold_frames_until(shell, shell->last_frame_time + g_pacing.frame_ticks);
        shell->last_frame_time = last_shown;
        if (!shell->frames_owed) shell->frames_owed = 1;
        return;
    }
    shell->frames_drawn++;
    if (shell->frames_owed) shell->frames_owed--;
    // A device made again draws its first frames in full; input a frame took from the queues (keys that came
    // in a burst, a click) settles over the frames after it as a message does over the frames after its
    // dispatch.
    if (!had_device || Win32FrameTookInput()) owe_frames(shell);
    bool runs_on = frame_runs_on(app, shell);
    bool changed = picture_changed(shell);
    if ((runs_on || changed) && shell->frames_owed == 0) shell->frames_owed = 1;
}

bool AppMainLoopPass(AppState* app, AppShell* shell, MSG* msg) {
    if (!g_pacing.frame_ticks) init_pacing();
    if (dispatch_one(msg)) {
        if (msg->message == WM_QUIT) return false;
        if (msg->message != kSystemTimer && !AppIsKeyboardTake(msg)) owe_frames(shell);
        return true;
    }
    // Engine events are applied before the frame is planned: a stop that came while the loop waited for the
    // display's pace (its notice is a message, taken by the pass before) is drawn by the very next frame
    // instead of after one more wait.
    DebugProcessEngineEvents(app);
    poll_running_target(app, shell);
    hold_frames_for_start(app, shell);
    // A pipe request that waited for the stop the engine has now entered is answered before the frame, which
    // may take long (many watches on a slow renderer).
    if (shell->pipes) PipeServeStopWaiters(shell->pipes);
    u8 modified = app->modified;
    u8 signalled[2] = {0, 0};
    u64 answered = shell->pipes ? shell->pipes->requests_answered : 0;
    FramePlan plan = plan_frame(app, shell);
    if (plan.wait_ms > 0) {
        // A message ends the wait and is taken by the next pass; an engine event comes as one (WM_USER), and a
        // pipe request's completion routines run inside the wait.
        DWORD wait_ms = plan.wait_ms;
        if (app->target_state == kTargetRunning && wait_ms > kRunningPollMs) wait_ms = kRunningPollMs;
        // A pipe request that waits for the engine to enter a stop is answered when its time is up (the
        // engine's notice that it entered the stop wakes the loop sooner).
        if (shell->pipes) {
            DWORD left = PipeStopWaitLeftMs(shell->pipes);
            if (left < wait_ms) wait_ms = left;
        }
        // A source file edited on disk is read again as its folder's notification comes, and shown by the
        // next frame: the frames' own check would wait for the next input.
        HANDLE handles[kWaitHandlesMax];
        const u32 pipes = shell->wait_count;
        for (u32 i = 0; i < pipes; i++) handles[i] = shell->wait_list[i];
        bool all_files = true;
        const u32 count = pipes + SourceFilesChangeHandles(app, handles + pipes, kWaitHandlesMax - pipes, &all_files);
        if (!all_files && wait_ms > kChangePollMs) wait_ms = kChangePollMs;
        DWORD result = MsgWaitForMultipleObjectsEx(count, handles, app->engine_events_waiting ? 0 : wait_ms, kAllInput,
                                                   MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
        if (result < WAIT_OBJECT_0 + pipes) {
            signalled[result - WAIT_OBJECT_0] = 1;
        } else if (result < WAIT_OBJECT_0 + count || (!all_files && result == WAIT_TIMEOUT)) {
            if (SourceFilesCheckReloads(app)) owe_frames(shell);
        } else if (result == WAIT_FAILED) {
            // A system that refuses the wait must not make the loop spin.
            Sleep(50);
        }
    } else if (plan.frame) {
        draw_frame(app, shell);
    }
    AppShowWaitingFailure(plan.frame && plan.wait_ms <= 0);
    DebugProcessEngineEvents(app);
    WatchServiceTreeRequests(app);
    if (shell->pipes) {
        PipeServerPoll(shell->pipes, app, signalled);
        // A request may have changed what the window shows.
        if (shell->pipes->requests_answered != answered) owe_frames(shell);
    }
    if (app->modified != modified) AppUpdateWindowTitle(app);
    return true;
}

int AppMainLoop(AppState* app, AppShell* shell) {
    MSG msg = {};
    while (AppMainLoopPass(app, shell, &msg)) {
    }
    // A failure found by the last pass is still said.
    AppShowWaitingFailure(true);
    return (int)msg.wParam;
}
