// The frame driver: fonts, renderer objects, the library's frame, the main window's host with its menu bar
// and areas, rendering, and Present with recovery from a lost device.
#include "app/app_frame.h"

#include <string.h>

#include "app/app_log.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "imgui.h"

static const float kClearColour[4] = {0.247f, 0.247f, 0.247f, 1.0f};

// Host window flags: no title, not resizable or movable or collapsible, with a menu bar, never brought to
// the front, never a navigation target.
static const ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                           ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                           ImGuiWindowFlags_NoNavFocus;

// A first run's layout: the default split ratios, the first tab of each area selected.
static void apply_default_layout(AppShell* shell) {
    shell->first_run = 0;
    shell->splits = AreaSplitsDefault();
    shell->active_area = kAreaLowerRight;
}

static void clear_keyboard_state(ImGuiIO& io) {
    // A key is seen pressed in the frame after its key-down message and released in the frame after that.
    memset(io.KeysDown, 0, sizeof(io.KeysDown));
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
}

// A lost device is made again on the same window; the next frame re-creates the renderer's objects and
// the font texture.
static void recreate_device(AppShell* shell, HRESULT hr, const char* where) {
    AppLog("The Direct3D device was lost at %s (hr=%08X); creating it again.", where, (unsigned)hr);
    RenderDestroyDevice();
    u64 result = RenderCreateDevice(shell->main_window);
    if (result != 0) AppLog("Unable to create D3D device for UI (%08X)", (unsigned)(result >> 32));
}

static void render_and_present(AppShell* shell) {
    ImGui::Render();
    ID3D11DeviceContext* ctx = g_render_device.context;
    // Without a view (a failed resize) nothing is drawn until the next size message makes one.
    if (ctx && g_render_device.main_rtv) {
        ctx->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
        ctx->ClearRenderTargetView(g_render_device.main_rtv, kClearColour);
        RenderDrawData(ImGui::GetDrawData());
    }
    clear_keyboard_state(ImGui::GetIO());
    if (!g_render_device.swap_chain) return;
    HRESULT hr = g_render_seams.present(g_render_device.swap_chain, 1, 0);
    if (RenderIsDeviceLost(hr)) recreate_device(shell, hr, "Present");
}

void AppFrame(AppShell* shell) {
    // A message box or dialog opened inside a frame runs its own message loop; a resize it lets through
    // must not start a second frame inside the first.
    if (!shell || shell->in_frame) return;
    // No device after a failed re-creation: try again, and draw nothing until it exists.
    if (!g_render_device.device && RenderCreateDevice(shell->main_window) != 0) return;
    shell->in_frame = 1;

    bool fonts_rebuilt = false;
    if (shell->settings.ui_font.rebuild || shell->settings.text_font.rebuild) {
        AppRebuildFonts(shell, Win32GetDpiScaleForHwnd(shell->main_window));
        fonts_rebuilt = true;
    }
    if (!g_renderer.vertex_shader) RenderCreateDeviceObjects();
    if (fonts_rebuilt || !g_renderer.font_view) AppCreateFontTexture();

    Win32PlatformNewFrame();
    ImGui::NewFrame();
    if (shell->settings.ui_font.font) ImGui::PushFont(shell->settings.ui_font.font);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImVec2 host_size = viewport->Size;
    if (!shell->settings.status_text_pos_top) host_size.y -= shell->status_bar_height;
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(host_size);
    AppApplyStyleColours(shell);
    ImGuiStyle& style = ImGui::GetStyle();
    style.ScrollbarSize = (float)shell->settings.scrollbar_size_px;
    style.ScrollbarRounding = 0.0f;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("DockSpace", nullptr, kHostFlags);
    ImGui::PopStyleVar(3);
    if (shell->first_run) apply_default_layout(shell);
    shell->status_bar_height = AppDrawMainMenuBar(shell);
    AppDrawAreaHosts(shell);
    ImGui::End();

    if (shell->settings.ui_font.font) ImGui::PopFont();
    render_and_present(shell);
    shell->in_frame = 0;
}
