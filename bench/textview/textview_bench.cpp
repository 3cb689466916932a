// Text view benchmark: a generated source file of 100,000 lines (tabs, long and short lines) is opened
// as the source windows open a file, then drawn in a 1280x800 window and scrolled from its first line to
// its last a page per frame (the cursor moved as Page Down moves it, the view kept on it), with the line
// numbers, gutter and current line of a real view. Prints the open time, the first frame (which measures
// every line once) and the CPU time of the scrolling frames (mean, 99th percentile, most).
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/cng_hash.h"
#include "imgui.h"
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "ui/code/source_file_load.h"
#include "ui/code/source_windows.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_model.h"

namespace {

constexpr int kLines = 100000;

double now_ms() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double thread_cpu_ms() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME t) { return static_cast<double>((static_cast<u64>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

std::string MakeSource() {
    std::string text;
    text.reserve(kLines * 48);
    char line[256];
    for (int i = 0; i < kLines; i++) {
        switch (i % 5) {
        case 0: snprintf(line, sizeof(line), "static int function_%d(struct Pair* pair, int n) {\n", i); break;
        case 1: snprintf(line, sizeof(line), "\tint total = pair->first * %d;\t// %d\n", i, i); break;
        case 2: snprintf(line, sizeof(line), "\tfor (int k = 0; k < n; k++) total += values[k + %d] * k;\n", i % 97); break;
        case 3: snprintf(line, sizeof(line), "\treturn total;\n"); break;
        default: snprintf(line, sizeof(line), "}\n"); break;
        }
        text += line;
    }
    return text;
}

}  // namespace

int main() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "kstr_textview_bench.c";
    std::string source = MakeSource();
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, source.data(), static_cast<DWORD>(source.size()), &written, nullptr);
    CloseHandle(out);

    static Settings settings;
    static AppState app;
    SettingsInitDefaults(&settings, &app);
    AppStateInit(&app, &settings);
    CngProviders providers{};
    cng_open_providers(&providers);
    app.hash_providers = &providers;

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.Fonts->AddFontDefault();
    unsigned char* pixels;
    int width, height;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    double open_start = now_ms();
    SourceFile* file = OpenSourceFileAtLine(&app, path.c_str(), 1, 0);
    double open_ms = now_ms() - open_start;
    if (!file) {
        printf("the generated file did not open\n");
        return 1;
    }
    app.target_state = kTargetStopped;
    app.stop_mark = LocationMark{file->path_hash, 3, 0};

    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Source", nullptr, ImGuiWindowFlags_NoMove);
        DrawSourceFileWindows(&app);
        ImGui::End();
        ImGui::Render();
    };
    double first_start = thread_cpu_ms();
    double first_wall = now_ms();
    frame();
    double first_cpu = thread_cpu_ms() - first_start;
    double first_ms = now_ms() - first_wall;

    // A page per frame from the first line to the last.
    std::vector<double> frames;
    const i32 page = 40;
    for (i32 line = 0; line < file->view.line_count; line += page) {
        TextViewSetCursor(&file->view, TextPosition{line, 0});
        double start = now_ms();
        frame();
        frames.push_back(now_ms() - start);
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0.0;
    for (double f : frames) sum += f;
    printf("file: %d lines, %zu bytes\n", file->view.line_count, source.size());
    printf("open (read, three digests, line slices): %.2f ms\n", open_ms);
    printf("first frame (every line measured once): %.2f ms wall, %.2f ms CPU\n", first_ms, first_cpu);
    printf("scrolling end to end, %zu frames: mean %.3f ms, 99th percentile %.3f ms, most %.3f ms\n", frames.size(),
           sum / static_cast<double>(frames.size()), frames[frames.size() * 99 / 100], frames.back());
    printf("lines drawn in the last frame: %d to %d\n", file->view.first_drawn_line, file->view.last_drawn_line);

    ImGui::DestroyContext();
    cng_close_providers(&providers);
    DeleteFileA(path.c_str());
    return 0;
}
