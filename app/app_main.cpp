// Start-up and shut-down of the program.
#include "app/app_main.h"

#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_frame.h"
#include "app/app_hooks.h"
#include "app/app_log.h"
#include "app/app_options.h"
#include "app/app_resources.h"
#include "app/layout_files.h"
#include "app/main_window.h"
#include "app/render_device.h"
#include "app/settings_file.h"
#include "app/settings_handler.h"
#include "app/win32_platform.h"
#include "engine/interface/run_interface.h"
#include "expr/value_record.h"
#include "foundation/utf8.h"
#include "imgui.h"
#include "protocol/command_handlers.h"
#include "protocol/command_line.h"
#include "protocol/pipe_driver.h"
#include "protocol/proto_log.h"
#include "session/controller/debug_controller.h"
#include "session/files/session_file.h"
#include "ui/areas/area_host.h"
#include "ui/memory/memory_editor.h"
#include "ui/tool_windows/output_window.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_row_tree.h"

AppShell g_AppShell;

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

static void log_protocol_line(const char* line) { AppLog("%s", line); }

// The control pipes with the program's command handlers, only with a server name.
static void start_pipes(AppShell* shell, const char* server_name) {
    static PipeDriver driver;
    static ProtoHandlerTable handlers;
    ProtoInstallCommandHandlers(&handlers, AppProtocolShell());
    // The pipes are named "\\.\pipe\<server name>" and "...-events".
    char base_name[sizeof("\\\\.\\pipe\\") + kServerNameMax];
    snprintf(base_name, sizeof(base_name), "\\\\.\\pipe\\%s", server_name);
    if (!server_name[0] || !PipeDriverInit(&driver, base_name, &handlers)) return;
    PipeServerStart(&driver);
    shell->pipes = &driver;
    shell->wait_count = PipeServerWaitHandles(&driver, shell->wait_list);
}

static void shut_down(HINSTANCE instance, AppShell* shell) {
    RenderInvalidateDeviceObjects();
    RenderDestroyDevice();
    Win32PlatformShutdown();
    if (shell->settings_folder_length) SettingsFileSave(shell->ini_path);
    // The windows' buffers of the UI library go with it; the session's records, which a run still
    // ending may post to, are left to the process's end.
    if (shell->settings) OutputWindowDestroy(&shell->settings->output_window);
    for (u32 i = 0; shell->app && i < kMemoryWindowCount; i++) MemoryWindowDestroy(&shell->app->memory_windows[i]);
    ImGui::DestroyContext();
    if (shell->main_window && IsWindow(shell->main_window)) DestroyWindow(shell->main_window);
    shell->main_window = nullptr;
    UnregisterClassA(kMainWindowClass, instance);
    cng_close_providers(&shell->hashes);
    if (shell->instance_mutex) {
        ReleaseMutex(shell->instance_mutex);
        CloseHandle(shell->instance_mutex);
        shell->instance_mutex = nullptr;
    }
}

// The process maker beside kestrune.exe makes the launched programs: started now, while this process is
// small, since Wine makes a process by forking the one that asks for it.
static void start_process_maker() {
    wchar_t path[1024];
    DWORD length = GetModuleFileNameW(nullptr, path, 1024 - 32);
    wchar_t* slash = length && length < 1024 - 32 ? wcsrchr(path, L'\\') : nullptr;
    if (!slash) return;
    memcpy(slash + 1, kProcessMakerFileName, sizeof(kProcessMakerFileName));
    u32 result = engine_start_process_maker(path);
    if (result == kResultOk) {
        AppLog("Launched programs are made by the process maker (process %u).", engine_process_maker_id());
        return;
    }
    AppLog("The process maker could not be started (%s); launched programs are made by Kestrune's own process.",
           result == kResultExecutableNotFound ? "kestrune_process_maker.exe is not beside kestrune.exe"
                                               : result_code_meaning(result));
}

bool AppStartUp(HINSTANCE instance, int argc, char** argv, int show_command, int* exit_code) {
    *exit_code = 0;
    AppShell* shell = &g_AppShell;
    memset(shell, 0, sizeof(*shell));

    // 1. One instance owns the mutex; a later one hands over a one-shot command and ends.
    if (CmdForwardToRunningInstance(argc, argv, &shell->instance_mutex)) return false;

    // The protocol's texts go to the application log, also those of one-shot commands without pipes.
    ProtoSetLogSink(log_protocol_line);
    CoInitialize(nullptr);
    vrec_set_expand_hook(WatchIsRowExpandedCallback);

    // 4. The one AppState and its Settings, built once.
    static AppState app;
    static Settings settings;
    AppStateInit(&app, &settings);
    SettingsInitDefaults(&settings, &app);
    app.hooks = AppSessionHooks();
    OutputWindowInit(&settings.output_window);
    MemoryWindowsInstall(&app);
    shell->app = &app;
    shell->settings = &settings;
    shell->layout_load_request = -1;
    shell->first_run = 1;
    app.exception_show_state = kExceptionShowNone;
    AreaHostsSetDefault(&g_AreaHosts);

    cng_open_providers(&shell->hashes);
    app.hash_providers = &shell->hashes;

    // 6. A one-shot command runs on this instance; otherwise the options are read.
    AppOptions options;
    AppParseOptions(0, nullptr, &options);
    AppTarget target = kOpenedNothing;
    if (!CmdRunCommandLine(&app, argc, argv) && argc > 1) {
        AppParseOptions(argc, argv, &options);
        target = AppOpenTarget(&app, argc, argv, options.target_index);
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigInputTextCursorBlink = false;
    io.IniFilename = nullptr;

    // 8 to 11. The settings folder, the log and the INI file (read and written by the program, never by the
    // library: see settings_file.h).
    shell->settings_folder_length = AppChooseSettingsFolder(&options, shell->settings_folder);
    AppLogSetFolder(shell->settings_folder);
    AppLogRotate();
    AppLog("Starting Kestrune %d.%d.%d.%d.", KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_PATCH,
           KESTRUNE_VERSION_TWEAK);
    AppLogWriteHeld();  // what a one-shot command of the command line logged
    start_process_maker();
    // What the command line named and could not be had (the Output says so too).
    if (target == kOpenedProgramMissing)
        AppLog("The program \"%s\" named on the command line does not exist.", app.configs[app.config_count - 1].command);
    else if (target == kOpenedSessionFailed)
        AppLog("The session file \"%s\" named on the command line could not be loaded.", argv[options.target_index]);
    if (shell->settings_folder_length) {
        snprintf(shell->ini_path, sizeof(shell->ini_path), "%s\\imgui180.ini", shell->settings_folder);
        if (utf8_get_file_attributes(shell->ini_path) != INVALID_FILE_ATTRIBUTES) shell->first_run = 0;
    }

    register_window_class(instance);
    SettingsRegisterHandler(&settings);
    if (shell->settings_folder_length) SettingsFileLoad(shell->ini_path);

    // 14 and 15. The last session, or the new session's watches.
    // A session loaded from a damaged file is unnamed, yet it is no new session.
    bool session_loaded = target == kOpenedSession;
    if (settings.OpenLastSessionOnStartup && app.config_count == 0 && settings.recent_sessions)
        session_loaded = SessionLoad(&app, settings.recent_sessions->path);
    if (!session_loaded && settings.NewSessionExprs.text)
        ParseNewSessionExprs(&app.watch_windows[0], settings.NewSessionExprs.text, settings.NewSessionExprs.length);

    // A placement off the screen, too large or too small (hand-edited, or read back from a window the system
    // shrank) is not used: the window comes up at the default place and size.
    WindowPlacement* pos = &settings.WindowPos;
    if (!AppPlacementFitsScreen(pos, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN))) {
        AppLog("The window placement in the settings (x=%d y=%d w=%d h=%d) does not fit the screen; the default "
               "placement is used.",
               pos->x, pos->y, pos->width, pos->height);
        *pos = WindowPlacement{kWindowPosDefault, kWindowPosDefault, kWindowPosDefault, kWindowPosDefault,
                               pos->maximized};
    }
    AppSetLastWindowPos(pos);
    shell->main_window = create_main_window(instance, pos);
    AppUpdateWindowTitle(&app);
    Win32PlatformInit(shell->main_window);

    if (!load_shaders(instance)) {
        UnregisterClassA(kMainWindowClass, instance);
        *exit_code = 1;
        return false;
    }
    u64 device = RenderCreateDevice(shell->main_window);
    if (device != 0) {
        char text[4096];
        snprintf(text, sizeof(text), "Unable to create D3D device for UI (%08X)\n", (unsigned)(device >> 32));
        start_failure(text);
        UnregisterClassA(kMainWindowClass, instance);
        *exit_code = 1;
        return false;
    }
    io.BackendRendererName = "imgui_impl_dx11";
    AppLoadDataResource(instance, kResourceIconFont, &shell->icon_font_data, &shell->icon_font_size);

    LayoutScanFiles(settings.layout_slots, shell->settings_folder);
    AppFillMenuHost(shell);
    shell->font_substitute_count = FontSubstitutePaths(shell->font_substitutes, kFontSubstitutesMax);
    if (!settings.ui_font.path[0]) SettingsSetDefaultFont(&settings.ui_font);
    if (!settings.text_font.path[0]) SettingsSetDefaultFont(&settings.text_font);
    settings.ui_font.rebuild = 1;
    settings.text_font.rebuild = 1;

    SetWindowLongPtrA(shell->main_window, GWLP_USERDATA, (LONG_PTR)&app);
    ShowWindow(shell->main_window, settings.WindowPos.maximized ? SW_MAXIMIZE : show_command);

    // 27. "-g" starts the current configuration at once; "-q" goes with it.
    if (SessionConfig* config = SessionConfigCurrent(&app)) {
        if (options.go) DebugStart(&app, config, 0, nullptr, 0, kRunStartCommand);
        app.quit_on_clean_exit = options.quit;
    }
    start_pipes(shell, options.server_name);
    // The first launch's or attach's debug thread, made while nothing is being started.
    engine_prepare_next_start(nullptr);
    return true;
}

char** AppArgumentsFromWide(int argc, wchar_t** wargv) {
    char** argv = (char**)calloc((size_t)argc + 1, sizeof(char*));
    for (int i = 0; argv && i < argc; i++) {
        i32 n = utf8_length_of_wide(wargv[i], (u32)wcslen(wargv[i]) + 1);
        argv[i] = n > 0 ? (char*)malloc((size_t)n) : nullptr;
        if (!argv[i] || utf8_from_wide(wargv[i], (u32)wcslen(wargv[i]) + 1, argv[i], n) != n) argv[i] = (char*)"";
    }
    return argv;
}

void AppShutDown(HINSTANCE instance) { shut_down(instance, &g_AppShell); }

void AppEndProcess(int exit_code) {
    fflush(nullptr);
    // Under Wine a process whose Unix side still runs half a second after it has left the Wine server is
    // killed (SIGKILL), and the display libraries' teardown at exit (the software renderer's threads)
    // takes longer than that on a loaded machine: whoever waits for the program then sees it killed, not
    // its exit code. Ending the process here skips that teardown; everything of the program's own is
    // saved and released by now.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
    ExitProcess(static_cast<UINT>(exit_code));
}

void AppRun(HINSTANCE instance, int argc, char** argv, int show_command) {
    int exit_code;
    if (AppStartUp(instance, argc, argv, show_command, &exit_code)) {
        AppMainLoop(g_AppShell.app, &g_AppShell);
        AppShutDown(instance);
        exit_code = 0;
    }
    AppEndProcess(exit_code);
}
