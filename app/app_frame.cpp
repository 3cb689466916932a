// The frame driver: fonts, renderer objects, the library's frame, the main window's host with its menu bar
// and areas, the debugger windows, the shortcuts, rendering, and Present with recovery from a lost device.
#include "app/app_frame.h"

#include "app/app_log.h"
#include "app/frame_shortcuts.h"
#include "app/layout_files.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "imgui.h"
#include "session/debug_controller.h"
#include "ui/areas/area_host.h"
#include "ui/menus/main_menu.h"

static const float kClearColour[4] = {0.247f, 0.247f, 0.247f, 1.0f};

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

// A lost device is made again on the same window; the next frame re-creates the renderer's objects and the
// font texture.
static void recreate_device(AppShell* shell, HRESULT hr, const char* where) {
    AppLog("The Direct3D device was lost at %s (hr=%08X); creating it again.", where, (unsigned)hr);
    RenderDestroyDevice();
    u64 result = RenderCreateDevice(shell->main_window);
    if (result != 0) AppLog("Unable to create D3D device for UI (%08X)", (unsigned)(result >> 32));
}

static void render(AppState* app, AppShell* shell) {
    ImGui::Render();
    ID3D11DeviceContext* ctx = g_render_device.context;
    // Without a view (a failed resize) nothing is drawn until the next size message makes one.
    if (ctx && g_render_device.main_rtv) {
        ctx->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
        ctx->ClearRenderTargetView(g_render_device.main_rtv, kClearColour);
        RenderDrawData(ImGui::GetDrawData());
    }
}

static void present(AppShell* shell) {
    if (!g_render_device.swap_chain) return;
    RenderWaitForLastFrame();
    HRESULT hr = g_render_seams.present(g_render_device.swap_chain, 1, 0);
    if (RenderIsDeviceLost(hr)) recreate_device(shell, hr, "Present");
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
    AppShowNewException(app);
    FrameShortcutsBeforeRender(app, shell);
    AreaHostsEndFrame(&g_AreaHosts);
    if (settings->ui_font.font) ImGui::PopFont();
}

void AppFrame(AppState* app) {
    AppShell* shell = &g_AppShell;
    // A message box or dialog opened inside a frame runs its own message loop; a resize it lets through must
    // not start a second frame inside the first.
    if (!app || shell->in_frame) return;
    // No device after a failed re-creation: try again, and draw nothing until it exists.
    if (!g_render_device.device && RenderCreateDevice(shell->main_window) != 0) return;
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

    Win32PlatformNewFrame();
    ImGui::NewFrame();
    AppFrameContents(app, shell);
    render(app, shell);
    FrameShortcutsAfterRender(app, shell);
    present(shell);
    shell->in_frame = 0;
}
