// The frame driver: fonts, renderer objects, the library's frame, the main window's host with its menu bar
// and areas, the debugger windows, the shortcuts, rendering, and Present with recovery from a lost device.
#include "app/app_frame.h"

#include "app/app_log.h"
#include "app/frame_shortcuts.h"
#include "app/layout_files.h"
#include "app/render_device.h"
#include "app/settings_file.h"
#include "app/win32_platform.h"
#include "imgui.h"
#include "session/controller/debug_controller.h"
#include "ui/areas/area_host.h"
#include "ui/menus/main_menu.h"

static const float kClearColour[4] = {0.247f, 0.247f, 0.247f, 1.0f};
// The waits between tries to make a lost device again.
constexpr u32 kDeviceRetryFirstMs = 250;
constexpr u32 kDeviceRetryMaxMs = 4000;

// The host: no title, not resizable, movable or collapsible, with a menu bar, never brought to the front,
// never a navigation target; it never scrolls, its areas fill it.
static const ImGuiWindowFlags kHostFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

void AppApplyLayoutRequests(AppState* app, AppShell* shell) {
    if (shell->first_run) {
        shell->first_run = 0;
        LayoutApplyDefault(app, shell->settings);
    } else if (shell->layout_load_request >= 0) {
        LayoutLoad(shell->settings, shell->settings_folder, (u32)shell->layout_load_request);
    }
    shell->layout_load_request = -1;
}

// Tries to make the device when there is none and a try is due: the first try at once, then after waits
// that double up to a few seconds, so that a device that cannot be made does not keep the processor busy.
// The user hears of the failure once, and of the recovery. Returns whether there is a device.
static bool ensure_device(AppState* app, AppShell* shell) {
    if (g_render_device.device) return true;
    u32 now = GetTickCount();
    if (shell->device_retry_ms && (i32)(now - shell->device_retry_tick) < 0) return false;
    u64 result = RenderCreateDevice(shell->main_window);
    if (result == 0) {
        if (shell->device_retry_ms) {
            AppLog("The Direct3D device was created again.");
            SessionOutputPrintf(app, 1, "The display device works again.\n");
        }
        shell->device_retry_ms = 0;
        return true;
    }
    unsigned hr = (unsigned)(result >> 32);
    if (!shell->device_retry_ms)
        SessionOutputPrintf(app, 1,
                            "ERROR: The display device was lost and cannot be made again (%08X). Nothing is drawn "
                            "until it can; Kestrune tries again every few seconds.\n",
                            hr);
    u32 wait = shell->device_retry_ms ? shell->device_retry_ms * 2 : kDeviceRetryFirstMs;
    if (wait > kDeviceRetryMaxMs) wait = kDeviceRetryMaxMs;
    // Each longer wait is logged; at the longest the tries go on without a line each.
    if (wait != shell->device_retry_ms)
        AppLog("Unable to create D3D device for UI (%08X); trying again in %u ms.", hr, (unsigned)wait);
    shell->device_retry_ms = wait;
    shell->device_retry_tick = now + wait;
    return false;
}

u32 AppDeviceRetryWaitMs(const AppShell* shell) {
    if (g_render_device.device || !shell->device_retry_ms) return 0;
    i32 left = (i32)(shell->device_retry_tick - GetTickCount());
    return left > 0 ? (u32)left : 0;
}

// A lost device is made again on the same window; the next frame re-creates the renderer's objects and the
// font texture.
static void recreate_device(AppState* app, AppShell* shell, HRESULT hr, const char* where) {
    AppLog("The Direct3D device was lost at %s (hr=%08X); creating it again.", where, (unsigned)hr);
    RenderDestroyDevice();
    ensure_device(app, shell);
}

static void render(AppState* app, AppShell* shell) {
    ID3D11DeviceContext* ctx = g_render_device.context;
    // Without a view (a failed resize) nothing is drawn until the next size message makes one.
    if (ctx && g_render_device.main_rtv) {
        ctx->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
        ctx->ClearRenderTargetView(g_render_device.main_rtv, kClearColour);
        RenderDrawData(ImGui::GetDrawData());
    }
}

// Present does not wait for the frame before: the main loop draws only when something changed, paces its
// frames to the display's rate and holds a frame back while the renderer still draws the one before.
static void present(AppState* app, AppShell* shell) {
    if (!g_render_device.swap_chain) return;
    HRESULT hr = g_render_seams.present(g_render_device.swap_chain, 1, 0);
    if (RenderIsDeviceLost(hr)) recreate_device(app, shell, hr, "Present");
    else RenderEndFrame();
}

// The host window over the whole main window (less a bottom status bar), with the menu bar and the areas.
static void draw_host(AppState* app, AppShell* shell) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImVec2 size = viewport->Size;
    if (!shell->settings->StatusTextPosTop) size.y -= shell->status_bar_height;
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(size);
    AppApplyStyleColours(app, shell);
    ImGuiStyle& style = ImGui::GetStyle();
    style.ScrollbarSize = (float)shell->settings->ScrollbarSizePx;
    style.ScrollbarRounding = 0.0f;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("DockSpace", nullptr, kHostFlags);
    ImGui::PopStyleVar(3);
    AreaHostsLayout(&g_AreaHosts);
    if (app->target_state != kTargetNone) DebugRefreshTargetState(app);
    shell->status_bar_height = DrawMainMenuBar(app, app->target_state);
    ImGui::End();
}

void AppFrameContents(AppState* app, AppShell* shell) {
    Settings* settings = shell->settings;
    app->focused_window = kFocusedNone;
    app->source_files.focused = nullptr;
    if (settings->ui_font.font) ImGui::PushFont(settings->ui_font.font);
    draw_host(app, shell);
    AppDrawWindows(app);
    FrameShortcutsBeforeRender(app, shell);
    AreaHostsEndFrame(&g_AreaHosts);
    if (settings->ui_font.font) ImGui::PopFont();
}

void AppFrame(AppState* app) {
    AppShell* shell = &g_AppShell;
    shell->frame_held_back = 0;
    // A message box or dialog opened inside a frame runs its own message loop; a resize it lets through must
    // not start a second frame inside the first.
    if (!app || shell->in_frame) return;
    // No device after a failed re-creation: draw nothing until a later try makes it.
    if (!ensure_device(app, shell)) return;
    shell->in_frame = 1;
    Settings* settings = shell->settings;

    bool fonts_rebuilt = false;
    if (settings->ui_font.rebuild || settings->text_font.rebuild) {
        AppRebuildFonts(app, shell, Win32GetDpiScaleForHwnd(shell->main_window));
        fonts_rebuilt = true;
    }
    if (!g_renderer.vertex_shader) RenderCreateDeviceObjects();
    if (fonts_rebuilt || !g_renderer.font_view) AppCreateFontTexture();
    AppApplyLayoutRequests(app, shell);

    bool was_running = app->target_state == kTargetRunning;
    Win32PlatformNewFrame();
    ImGui::NewFrame();
    AppFrameContents(app, shell);
    ImGui::Render();
    FrameShortcutsAfterRender(app, shell);
    // A frame whose key or click set the target running (a step, a continue, a start) is not shown: a step
    // mostly stops within a few milliseconds, and rendering the running state meanwhile (most of a refresh for
    // a software renderer, on every core) would take the processor from the step and hold back the frame that
    // shows where it stopped. The main loop waits a while for the stop before it draws again.
    shell->frame_held_back = !was_running && app->target_state == kTargetRunning;
    if (!shell->frame_held_back) {
        render(app, shell);
        present(app, shell);
    }
    // The library asks for its settings to be saved a moment after they changed.
    if (ImGui::GetIO().WantSaveIniSettings && shell->settings_folder_length) SettingsFileSave(shell->ini_path);
    shell->in_frame = 0;
}
