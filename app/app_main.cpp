// Start-up and shut-down of the program.
#include "app/app_main.h"

#include <initguid.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "app/app_frame.h"
#include "app/app_log.h"
#include "app/app_options.h"
#include "app/app_resources.h"
#include "app/main_window.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "foundation/cng_hash.h"
#include "foundation/utf8.h"
#include "imgui.h"

void ShellSettingsDefaults(ShellSettings* s) {
    memset(s, 0, sizeof(*s));
    s->window_pos = WindowPlacement{kWindowPosDefault, kWindowPosDefault, kWindowPosDefault, kWindowPosDefault, 0};
    s->ui_style = 1;
    s->scrollbar_size_px = 14;
    s->status_text_pos_top = 1;
    s->ui_font.size = kUiFontDefaultSize;
    s->text_font.size = kTextFontDefaultSize;
}

// The default font: lucon.ttf of the system's fonts folder at 14 pixels; nothing changes when the folder is
// not known.
static void set_default_font(FontSetting* font) {
    wchar_t* fonts = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &fonts))) {
        char folder[MAX_PATH];
        i32 n = utf8_from_wide(fonts, (u32)wcslen(fonts) + 1, folder, (i32)sizeof(folder));
        if (n > 1 && (size_t)n + strlen("\\lucon.ttf") <= sizeof(font->path)) {
            snprintf(font->path, sizeof(font->path), "%s\\lucon.ttf", folder);
            font->name_part = strrchr(font->path, '\\') + 1;
            font->size = 14;
            font->rebuild = 1;
        }
    }
    CoTaskMemFree(fonts);
}

static void start_failure(const char* text) { MessageBoxA(nullptr, text, "Kestrune", MB_ICONHAND); }

// The shaders from resources 104 and 105; a missing vertex shader is reported before the pixel shader is
// looked at. Returns false after telling the user.
static bool load_shaders(HINSTANCE instance) {
    struct {
        int id;
        const char* not_found;
        const char* not_loaded;
        ShaderBytecode* out;
    } shaders[] = {
        {kResourceVertexShader, "Unable to find vertex shader resource", "Unable to load vertex shader from resource",
         &g_renderer.vertex_shader_code},
        {kResourcePixelShader, "Unable to find pixel shader resource", "Unable to load pixel shader from resource",
         &g_renderer.pixel_shader_code},
    };
    for (const auto& shader : shaders) {
        const void* data;
        u32 size;
        ResourceLoad result = AppLoadDataResource(instance, shader.id, &data, &size);
        if (result != kResourceLoaded) {
            start_failure(result == kResourceNotFound ? shader.not_found : shader.not_loaded);
            return false;
        }
        *shader.out = ShaderBytecode{data, size};
    }
    return true;
}

static bool register_window_class(HINSTANCE instance) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = AppWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kResourceIcon));
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassExA(&wc) != 0;
}

static HWND create_main_window(HINSTANCE instance, const WindowPlacement* pos) {
    HWND window = CreateWindowExA(0, kMainWindowClass, "", WS_OVERLAPPEDWINDOW, pos->x, pos->y, pos->width,
                                  pos->height, nullptr, nullptr, instance, nullptr);
    if (!window) return nullptr;
    RECT r;
    if (GetWindowRect(window, &r)) {
        i32 x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        AppClampWindowRect(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), &x, &y, &w, &h);
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    return window;
}

static void shut_down(HINSTANCE instance, AppShell* shell, CngProviders* hashes) {
    RenderInvalidateDeviceObjects();
    RenderDestroyDevice();
    Win32PlatformShutdown();
    ImGui::DestroyContext();  // writes the INI file when there is a settings folder
    if (shell->main_window && IsWindow(shell->main_window)) DestroyWindow(shell->main_window);
    UnregisterClassA(kMainWindowClass, instance);
    cng_close_providers(hashes);
}

int AppRun(HINSTANCE instance, int argc, char** argv, int show_command) {
    static AppShell shell;
    CoInitialize(nullptr);
    memset(&shell, 0, sizeof(shell));
    shell.first_run = 1;
    ShellSettingsDefaults(&shell.settings);
    shell.splits = AreaSplitsDefault();

    CngProviders hashes = {};
    cng_open_providers(&hashes);

    AppOptions options;
    AppParseOptions(argc, argv, &options);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigInputTextCursorBlink = false;
    io.IniFilename = nullptr;

    AppChooseSettingsFolder(&options, shell.settings_folder);
    AppLogSetFolder(shell.settings_folder);
    AppLogRotate();
    AppLog("Starting Kestrune %d.%d.%d.%d.", KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_PATCH,
           KESTRUNE_VERSION_TWEAK);
    if (shell.settings_folder[0]) {
        snprintf(shell.ini_path, sizeof(shell.ini_path), "%s\\imgui180.ini", shell.settings_folder);
        if (utf8_get_file_attributes(shell.ini_path) != INVALID_FILE_ATTRIBUTES) shell.first_run = 0;
        io.IniFilename = shell.ini_path;
    }

    register_window_class(instance);
    if (io.IniFilename) ImGui::LoadIniSettingsFromDisk(io.IniFilename);
    AppSetLastWindowPos(&shell.settings.window_pos);

    shell.main_window = create_main_window(instance, &shell.settings.window_pos);
    AppSetWindowTitleText(shell.main_window, "Untitled - Kestrune");  // no session yet
    Win32PlatformInit(shell.main_window);

    if (!load_shaders(instance)) {
        UnregisterClassA(kMainWindowClass, instance);
        return 1;
    }
    u64 device = RenderCreateDevice(shell.main_window);
    if (device != 0) {
        char text[4096];
        snprintf(text, sizeof(text), "Unable to create D3D device for UI (%08X)\n", (unsigned)(device >> 32));
        start_failure(text);
        UnregisterClassA(kMainWindowClass, instance);
        return 1;
    }
    io.BackendRendererName = "imgui_impl_dx11";
    AppLoadDataResource(instance, kResourceIconFont, &shell.icon_font_data, &shell.icon_font_size);

    if (!shell.settings.ui_font.path[0]) set_default_font(&shell.settings.ui_font);
    if (!shell.settings.text_font.path[0]) set_default_font(&shell.settings.text_font);
    shell.settings.ui_font.rebuild = 1;
    shell.settings.text_font.rebuild = 1;

    SetWindowLongPtrW(shell.main_window, GWLP_USERDATA, (LONG_PTR)&shell);
    ShowWindow(shell.main_window, shell.settings.window_pos.maximized ? SW_MAXIMIZE : show_command);

    AppMainLoop(&shell);
    shut_down(instance, &shell, &hashes);
    return 0;
}
