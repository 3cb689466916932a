// Shows a source file in a source window and a few rows in the disassembly window, with breakpoints in
// each state, the stop arrow, a selection and the current line, through the program's own renderer.
// Usage: textview_demo <source file> [seconds]; the window closes after the seconds (default 30).
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "app/app_frame.h"
#include "app/app_resources.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "ui/code/disassembly.h"
#include "ui/code/source_windows.h"

static LRESULT CALLBACK DemoWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The platform handler sees each message first; a nonzero answer ends the handling there.
    if (Win32WndProcHandler(window, message, wparam, lparam)) return 1;
    switch (message) {
    case WM_SIZE:
        // Nothing is resized while minimized or before a swap chain exists. The target view on the
        // back buffer is released before ResizeBuffers and created again afterwards, because the
        // swap chain cannot resize while a view on its buffer is still held.
        if (g_render_device.swap_chain && wparam != SIZE_MINIMIZED) {
            RenderReleaseMainTargetView();
            g_render_device.swap_chain->ResizeBuffers(0, LOWORD(lparam), HIWORD(lparam), DXGI_FORMAT_UNKNOWN, 0);
            RenderCreateMainTargetView();
        }
        return 0;
    case WM_DESTROY:
        // The resulting WM_QUIT ends the loop in WinMain.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The session of the demonstration (demo_state.cpp): null when the file cannot be opened.
AppState* DemoBuildState(const char* path);

static void Frame(AppShell* shell, AppState* app) {
    // A font change rebuilds the fonts and drops the device objects; the two checks below then
    // recreate them in the same frame.
    if (shell->settings->ui_font.rebuild || shell->settings->text_font.rebuild) {
        AppRebuildFonts(app, shell, 1.0f);
        RenderInvalidateDeviceObjects();
    }
    if (!g_renderer.vertex_shader) RenderCreateDeviceObjects();
    if (!g_renderer.font_view) AppCreateFontTexture();
    Win32PlatformNewFrame();
    ImGui::NewFrame();
    if (shell->settings->text_font.font) ImGui::PushFont(shell->settings->text_font.font);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    // The source window takes the left 60% and the disassembly the rest less a 4 pixel gap: at
    // 1280 wide that is 768, then 508 starting at 772.
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.6f, viewport->Size.y));
    ImGui::Begin("Source", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
    DrawSourceFileWindows(app);
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.6f + 4.0f, viewport->Pos.y));
    ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.4f - 4.0f, viewport->Size.y));
    DrawDisassemblyWindow(app);
    if (shell->settings->text_font.font) ImGui::PopFont();
    ImGui::Render();
    static const float clear[4] = {0.247f, 0.247f, 0.247f, 1.0f};
    // Drawing happens only while the device has a context and a target view, for example after a
    // resize that failed to make one.
    if (g_render_device.context && g_render_device.main_rtv) {
        g_render_device.context->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
        g_render_device.context->ClearRenderTargetView(g_render_device.main_rtv, clear);
        RenderDrawData(ImGui::GetDrawData());
    }
    // Sync interval 1 waits for the vertical blank, which paces the loop to the display.
    if (g_render_device.swap_chain) g_render_device.swap_chain->Present(1, 0);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Exit codes: 2 for no file given, 5 when the file cannot be opened, 3 when a shader resource
    // is missing, 4 when no device could be made.
    if (__argc < 2) return 2;
    const char* path = __argv[1];
    // atoi gives 0 for text that is not a number, and then the window closes at once.
    const DWORD seconds = __argc > 2 ? static_cast<DWORD>(atoi(__argv[2])) : 30;

    AppState* app = DemoBuildState(path);
    if (!app) return 5;
    static AppShell shell;
    shell.app = app;
    shell.settings = app->settings;
    // A monospace font at a fixed path on Wine's Z: drive; it replaces the default fonts only when
    // it exists.
    const char* mono = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf";
    if (utf8_get_file_attributes(mono) != INVALID_FILE_ATTRIBUTES) {
        FontSettingSetPath(&shell.settings->text_font, mono);
        FontSettingSetPath(&shell.settings->ui_font, mono);
    }
    // Set in every case, so that the first frame builds the fonts before anything is drawn.
    shell.settings->text_font.rebuild = shell.settings->ui_font.rebuild = 1;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without an ini file, no window layout is saved or restored between runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();

    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = DemoWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = "kstr_textview_demo";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "Text view", WS_OVERLAPPEDWINDOW, 0, 0, 1280, 800, nullptr,
                                  nullptr, instance, nullptr);
    shell.main_window = window;
    Win32PlatformInit(window);
    const void* data;
    u32 size;
    // Both shaders must be loaded before RenderCreateDevice; the icon font is optional and its
    // result is not checked.
    if (AppLoadDataResource(instance, kResourceVertexShader, &data, &size) != kResourceLoaded) return 3;
    g_renderer.vertex_shader_code = ShaderBytecode{data, size};
    if (AppLoadDataResource(instance, kResourcePixelShader, &data, &size) != kResourceLoaded) return 3;
    g_renderer.pixel_shader_code = ShaderBytecode{data, size};
    AppLoadDataResource(instance, kResourceIconFont, &shell.icon_font_data, &shell.icon_font_size);
    if (RenderCreateDevice(window) != 0) return 4;

    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    DWORD start = GetTickCount();
    MSG msg = {};
    // The loop runs until WM_QUIT or until the seconds have passed, and unsigned subtraction keeps
    // the elapsed time right when GetTickCount wraps. Every waiting message is handled before
    // another frame is drawn.
    while (msg.message != WM_QUIT && GetTickCount() - start < seconds * 1000) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        Frame(&shell, app);
    }
    // Teardown runs in the reverse order of setup: the device objects, the device, the platform,
    // then the ImGui context.
    RenderInvalidateDeviceObjects();
    RenderDestroyDevice();
    Win32PlatformShutdown();
    ImGui::DestroyContext();
    DestroyWindow(window);
    return 0;
}
