// Shows the watch windows over a stopped debuggee in a real window drawn through Direct3D 11: two
// watch windows with expanded structures, a list, bit-fields, enums, arrays, a string, a memory dump
// in its pop-out view and values changed since the previous stop. With --check it reads the frame
// back and exits 0 when the window shows text in several colours; --hold-ms keeps it on screen.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/app_frame.h"
#include "app/app_main.h"
#include "app/app_resources.h"
#include "app/render_device.h"
#include "engine/interface/run_interface.h"
#include "engine/state/engine_event.h"
#include "expr/value_record.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "tests/engine/engine_test_support.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_row_tree.h"
#include "ui/watch/watch_window.h"

namespace {

// State shared by the helpers and WinMain; the watch windows, the debug run and the stop number
// all live here.
AppState g_app;
Settings g_settings;
DebugRun g_run;
// Index of the next collected event not yet applied, so Deliver never applies an event twice.
size_t g_delivered;
// The number from the last "stop" output line the debuggee wrote, which StopAt compares with what
// it expects.
u64 g_stop;

void Deliver() {
    for (; g_delivered < g_run.events.size(); ++g_delivered) {
        const CollectedEvent& e = g_run.events[g_delivered];
        // The number follows the five-character "stop\t" prefix in hex, so "stop\t2" sets 2.
        if (e.event.kind == kEventOutputText && e.text.compare(0, 5, "stop\t") == 0) {
            g_stop = strtoull(e.text.c_str() + 5, nullptr, 16);
        } else if (e.event.kind == kEventWatchEvaluated) {
            WatchResult result;
            // The watch result is carried in the event's location field and copied out bytewise;
            // the expression and its window travel in argument and address.
            memcpy(&result, &e.event.location, sizeof(result));
            WatchStoreSpecialViewResult(&g_app, reinterpret_cast<WatchExpression*>(e.event.argument), &result,
                                        reinterpret_cast<WatchWindow*>(e.event.address));
        }
    }
}

// True while any engine-backed entry in any watch window has no result yet or is still waiting for
// one.
bool Waiting() {
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        const WatchEntryList& list = g_app.watch_windows[w].entries;
        for (i32 i = 0; i < list.count; i++)
            if (list.data[i].engine_watch && (list.data[i].result_state == kWatchStateNone || list.data[i].result_state == kWatchStateWaiting))
                return true;
    }
    return false;
}

// Up to 200 rounds of applying events and waiting up to 5000 ms for the next evaluation; a timeout
// ends the loop, and a last Deliver applies whatever arrived meanwhile.
bool Settle() {
    for (int tries = 0; tries < 200; tries++) {
        Deliver();
        if (!Waiting()) return true;
        if (g_run.wait_for(kEventWatchEvaluated, 5000) < 0) break;
    }
    Deliver();
    return !Waiting();
}

// Each entry is marked waiting before Settle runs, otherwise Waiting would see the previous stop's
// results and return at once; success also needs the stop number the debuggee wrote to equal
// expected.
bool StopAt(u64 expected) {
    if (engine_continue_execution(g_run.state) != 0) return false;
    g_app.target_state = kTargetRunning;
    if (g_run.wait_for(kEventStopped) < 0 || g_run.wait_stopped() < 0) return false;
    g_app.target_state = kTargetStopped;
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchEntryList& list = g_app.watch_windows[w].entries;
        for (i32 i = 0; i < list.count; i++) list.data[i].result_state = kWatchStateWaiting;
    }
    return Settle() && g_stop == expected;
}

void AddWatch(u32 window, const char* text, const char* comment = nullptr) {
    WatchWindow* w = &g_app.watch_windows[window];
    // The index passed is the current count, which appends after the last entry; the comment then
    // goes into that new last entry.
    WatchSetExpression(&g_app, w, w->entries.count, text, static_cast<u32>(strlen(text)));
    if (comment) strcpy(w->entries.data[w->entries.count - 1].comment, comment);
}

void Expand(u32 window, u32 watch, u32 row) {
    WatchWindow* w = &g_app.watch_windows[window];
    // The request names the entry by id and the row to open, is serviced at once, and the call
    // then settles until the rows' evaluations are in.
    w->tree_request = WatchTreeRequest{kWatchTreeExpand, w->entries.data[watch].id, row};
    WatchServiceTreeRequests(&g_app);
    Settle();
}

// Hides the windows of other processes (the debuggee's console, which Wine shows on this display).
BOOL CALLBACK HideForeignWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
    return TRUE;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_DESTROY is swallowed and no quit message is posted; the frame loop ends by itself on
    // frame count and time.
    if (message == WM_DESTROY) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

void LoadFonts() {
    ImGuiIO& io = ImGui::GetIO();
    const char* mono = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf";
    // Uses the mono font when it exists at that path; otherwise, or if it fails to load, the
    // library's default font.
    ImFont* font = GetFileAttributesA(mono) != INVALID_FILE_ATTRIBUTES ? io.Fonts->AddFontFromFileTTF(mono, 15.0f) : nullptr;
    if (!font) io.Fonts->AddFontDefault();
    const void* data = nullptr;
    u32 size = 0;
    // The icon font is merged into the same atlas for the glyphs E000 to E010; the atlas does not
    // take ownership of the resource's data.
    if (AppLoadDataResource(GetModuleHandleW(nullptr), kResourceIconFont, &data, &size) == kResourceLoaded) {
        static const ImWchar icons[] = {0xE000, 0xE010, 0};
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.FontDataOwnedByAtlas = false;
        io.Fonts->AddFontFromMemoryTTF(const_cast<void*>(data), static_cast<int>(size), 15.0f, &merge, icons);
    }
}

// One frame; with read_back, the number of distinct colours it drew (before it is presented).
int DistinctColours();

int DrawFrame(HWND window, bool read_back) {
    RECT client;
    GetClientRect(window, &client);
    ImGuiIO& io = ImGui::GetIO();
    // The display takes the client area's size each frame, with a fixed 1/60 s step.
    io.DisplaySize = ImVec2(static_cast<float>(client.right), static_cast<float>(client.bottom));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // Both watch windows write into the same result, which is not read afterwards.
    WatchWindowDrawResult out;
    ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(1264, 470), ImGuiCond_Always);
    // The first watch window spans the top, the second the lower left, and the value-view windows
    // take the lower right position set just before them.
    DrawWatchWindow(&out, &g_app, &g_app.watch_windows[0], 0);
    ImGui::SetNextWindowPos(ImVec2(8, 486), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(620, 306), ImGuiCond_Always);
    DrawWatchWindow(&out, &g_app, &g_app.watch_windows[1], 0);
    ImGui::SetNextWindowPos(ImVec2(640, 486), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(632, 306), ImGuiCond_Always);
    DrawValueViewWindows(&g_app, 0);
    ImGui::Render();
    const float clear[4] = {0.1f, 0.1f, 0.12f, 1.0f};
    g_render_device.context->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
    g_render_device.context->ClearRenderTargetView(g_render_device.main_rtv, clear);
    RenderDrawData(ImGui::GetDrawData());
    int colours = read_back ? DistinctColours() : 0;
    g_render_device.swap_chain->Present(1, 0);
    return colours;
}

int DistinctColours() {
    ID3D11Texture2D* back = nullptr;
    // The back buffer cannot be read by the CPU, so it is copied into a staging texture of the
    // same description that can be mapped for reading.
    if (FAILED(g_render_device.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&back)))) return -1;
    D3D11_TEXTURE2D_DESC desc;
    back->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    int distinct = -1;
    if (SUCCEEDED(g_render_device.device->CreateTexture2D(&desc, nullptr, &staging))) {
        g_render_device.context->CopyResource(staging, back);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (SUCCEEDED(g_render_device.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            // Keeps at most 4096 distinct colours; any beyond that are not counted.
            static u32 seen[4096];
            int count = 0;
            // Samples every second pixel of every second row and keeps only the low three bytes of
            // each, so alpha does not split colours; rows are found by RowPitch, which may exceed
            // the width times four.
            for (u32 y = 0; y < desc.Height; y += 2) {
                const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(mapped.pData) + y * mapped.RowPitch);
                for (u32 x = 0; x < desc.Width; x += 2) {
                    u32 c = row[x] & 0xFFFFFF;
                    bool found = false;
                    for (int i = 0; i < count && !found; i++) found = seen[i] == c;
                    if (!found && count < 4096) seen[count++] = c;
                }
            }
            distinct = count;
            g_render_device.context->Unmap(staging, 0);
        }
        staging->Release();
    }
    back->Release();
    return distinct;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    bool check = false;
    int hold_ms = 0;
    for (int i = 1; i < __argc; i++) {
        if (strcmp(__argv[i], "--check") == 0) check = true;
        else if (strcmp(__argv[i], "--hold-ms") == 0 && i + 1 < __argc) hold_ms = atoi(__argv[++i]);
    }
    SettingsInitDefaults(&g_settings, &g_app);
    // Each failure exits with its own code: 2 init, 3 launch, 4 and 5 the two stops, 6 window, 7
    // shaders, 8 device, 9 font texture, and 10 when --check sees too few colours.
    if (!AppStateInit(&g_app, &g_settings)) return 2;
    // The expand hook is set before any watch is added or evaluated.
    vrec_set_expand_hook(WatchIsRowExpandedCallback);
    g_app.watch_windows[0].ShowComment = 1;
    g_app.watch_windows[1].ShowWnd = 1;
    AddWatch(0, "g_derived", "base classes flattened");
    AddWatch(0, "g_list");
    AddWatch(0, "g_flags", "bit-fields");
    AddWatch(0, "g_colour");
    AddWatch(0, "g_array, 8");
    AddWatch(0, "g_text, str");
    AddWatch(0, "g_bytes, db");
    AddWatch(0, "*g_bad_pointer");
    AddWatch(0, "g_counter + 1");
    AddWatch(0, "nosuch");
    AddWatch(1, "g_shape");
    AddWatch(1, "g_matrix, mtx");
    AddWatch(1, "g_wide_kind, x");

    if (g_run.launch(KESTRUNE_TARGETS_DIR "/watch_rows_target.exe") != 0) return 3;
    g_app.engine = g_run.state;
    g_app.target_state = kTargetRunning;
    // Every watch window's list is registered with the engine, with that window as its context.
    for (u32 w = 0; w < kWatchWindowCount; w++)
        RegisterWatchList(&g_app.watch_windows[w].entries, g_run.state, &g_app.watch_windows[w]);
    if (!StopAt(1)) return 4;
    // Rows are expanded at the first stop so that the second stop evaluates the expanded trees
    // again and can mark what changed between the two.
    Expand(0, 0, 0);
    Expand(0, 1, 0);
    Expand(0, 1, 2);
    Expand(0, 2, 0);
    Expand(0, 4, 0);
    Expand(1, 0, 0);
    Expand(1, 0, 2);
    if (!StopAt(2)) return 5;
    // Entry 6 is "g_bytes, db", whose memory dump is shown in its value-view window.
    g_app.watch_windows[0].entries.data[6].value_view_open = 1;
    g_app.watch_windows[0].selection.data[0] = 0;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"kestrune_watch_show";
    RegisterClassW(&wc);
    // Above the debuggee's console window, which Wine shows on the same display.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"kestrune_watch_show", L"Kestrune watch windows", WS_POPUP | WS_VISIBLE, 0, 0,
                                  1280, 800, nullptr, nullptr, instance, nullptr);
    if (!window) return 6;
    const void* data;
    u32 size;
    // Both shaders come from the executable's resources; either one missing exits with 7.
    if (AppLoadDataResource(instance, kResourceVertexShader, &data, &size) != kResourceLoaded) return 7;
    g_renderer.vertex_shader_code = ShaderBytecode{data, size};
    if (AppLoadDataResource(instance, kResourcePixelShader, &data, &size) != kResourceLoaded) return 7;
    g_renderer.pixel_shader_code = ShaderBytecode{data, size};
    if (RenderCreateDevice(window) != 0 || !RenderCreateDeviceObjects()) return 8;
    ImGui::CreateContext();
    // No ini file, so the library neither loads nor saves window layout between runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    LoadFonts();
    if (!AppCreateFontTexture()) return 9;

    DWORD start = GetTickCount();
    int frames = 0;
    int colours = 0;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // The debuggee's console window may come up later; it is put out of the way.
        if (frames % 30 == 0) EnumWindows(HideForeignWindow, 0);
        // The last frame comes once at least ten frames are drawn and hold_ms has passed; with no
        // hold, that is the eleventh draw, and only that frame is read back under --check.
        bool last = frames >= 10 && static_cast<int>(GetTickCount() - start) >= hold_ms;
        colours = DrawFrame(window, last && check);
        frames++;
        if (last) break;
    }
    int result = 0;
    if (check) {
        printf("frames %d, distinct colours %d\n", frames, colours);
        // Fewer than 16 distinct colours fails the check with 10.
        result = colours >= 16 ? 0 : 10;
    }
    // Teardown goes library context, render device, then the debug run, before the process ends.
    ImGui::DestroyContext();
    RenderDestroyDevice();
    g_run.finish();
    // Ends as kestrune.exe ends: the window and the display libraries are left to the process's end, whose
    // teardown under Wine can outlast the server's patience or meet a window X has already dropped.
    AppEndProcess(result);
}
