// The font atlas: the UI and text fonts with the icon glyphs merged in, and its texture.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_frame.h"
#include "app/app_log.h"
#include "app/font_file_check.h"
#include "app/render_device.h"
#include "app/settings_handler.h"
#include "foundation/utf8.h"
#include "foundation/whole_files.h"
#include "imgui.h"

// Each glyph is drawn at twice the width and once the height, then filtered down.
constexpr u32 kFontOversampleH = 2;
constexpr u32 kFontOversampleV = 1;

// The icon font's glyphs, as pairs ending in zero.
static const ImWchar kIconRanges[] = {0xE000, 0xE002, 0xE003, 0xE004, 0xE005, 0xE006, 0xE007, 0xE008, 0xE009,
                                      0xE00A, 0xE00B, 0xE00C, 0xE00D, 0xE00E, 0xE00F, 0xE010, 0};

float AppScaledFontSize(i32 size_px, float dpi_scale) {
    float size = (float)size_px * dpi_scale;
    // A hand-edited size of 0 or less would stop the atlas build.
    return size >= 1.0f ? size : 1.0f;
}

// A font file's bytes larger than any font the atlas could use.
constexpr u64 kFontFileMax = 256u << 20;

enum FontLoad : u8 { kFontLoaded, kFontMissing, kFontUnreadable, kFontBad };

// The font file's bytes (malloc'd, freed by the caller), read through the wide file functions (the library's
// own reader takes the path as an ANSI one) and checked before the rasteriser reads them; null with the
// reason otherwise.
static u8* load_font_file(const char* path, float pixel_height, u64* size, FontLoad* load, FontFileProblem* problem) {
    u8* data = nullptr;
    *problem = kFontFileOk;
    if (!utf8_read_whole_file(path, kFontFileMax, &data, size)) {
        DWORD error = GetLastError();
        *load = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kFontMissing
                : error == ERROR_FILE_TOO_LARGE                                ? kFontBad
                                                                               : kFontUnreadable;
        if (*load == kFontBad) *problem = kFontFileTooLarge;
        return nullptr;
    }
    const ImWchar* ranges = ImGui::GetIO().Fonts->GetGlyphRangesDefault();
    *problem = FontFileCheck(data, (size_t)*size, ranges, pixel_height, kFontOversampleH, kFontOversampleV);
    if (*problem != kFontFileOk) {
        free(data);
        *load = kFontBad;
        return nullptr;
    }
    *load = kFontLoaded;
    return data;
}

// Tells the user (and the log) why a font is not used and what is drawn instead: a chosen font that is
// missing or bad is an error; the default font missing (as it is under Wine) is expected, said once a run.
static void report_font(AppState* app, AppShell* shell, const FontSetting* choice, const char* what, FontLoad load,
                        FontFileProblem problem) {
    const char* path = choice->path;
    char line[3 * kSettingsPathSize + 256];
    if (load == kFontMissing && choice->default_missing) {
        if (shell->default_font_missing_said) return;
        shell->default_font_missing_said = 1;
        if (choice->substitute)
            snprintf(line, sizeof(line), "The default font \"%s\" is not installed: \"%s\" is used in its place.", path,
                     choice->substitute);
        else
            snprintf(line, sizeof(line), "The default font \"%s\" is not installed: the built-in font is used.", path);
    } else {
        char instead[kSettingsPathSize + 32];
        if (choice->substitute) snprintf(instead, sizeof(instead), "Using \"%s\" instead.", choice->substitute);
        else snprintf(instead, sizeof(instead), "Using default font.");
        if (load == kFontBad)
            snprintf(line, sizeof(line), "ERROR: The %s file \"%s\" %s. %s", what, path, FontFileProblemText(problem),
                     instead);
        else
            snprintf(line, sizeof(line), "ERROR: Unable to open %s file \"%s\". %s", what, path, instead);
    }
    SessionOutputPrintf(app, 1, "%s\n", line);
    AppLog("%s", line);
}

// Adds the font file to the atlas at the size; null, with why, when it cannot be used.
static ImFont* add_font_file(const char* path, float size, ImFontConfig config, FontLoad* load,
                             FontFileProblem* problem) {
    u64 data_size;
    u8* data = load_font_file(path, size, &data_size, load, problem);
    if (!data) return nullptr;
    config.FontDataOwnedByAtlas = false;  // the atlas keeps a copy of its own
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, (int)data_size, size, &config);
    free(data);
    return font;
}

// The first of the shell's substitutes other than the path that failed that loads; null when none does.
static ImFont* add_substitute(AppShell* shell, const char* failed, float size, const ImFontConfig& config,
                              const char** used) {
    for (u32 i = 0; i < shell->font_substitute_count && i < kFontSubstitutesMax; i++) {
        const char* candidate = shell->font_substitutes[i];
        if (utf8_equal_ignore_case(candidate, failed)) continue;
        FontLoad load;
        FontFileProblem problem;
        if (ImFont* font = add_font_file(candidate, size, config, &load, &problem)) {
            *used = candidate;
            return font;
        }
    }
    return nullptr;
}

// Adds one font and merges the icons into it: the setting's file; when that cannot be used, the first
// substitute that loads; else (or when no file is to be read) the built-in font.
static ImFont* add_font(AppState* app, AppShell* shell, FontSetting* choice, float dpi_scale, const char* what,
                        bool read_file) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    float size = AppScaledFontSize(choice->size, dpi_scale);
    ImFontConfig config;
    config.OversampleH = kFontOversampleH;
    config.OversampleV = kFontOversampleV;
    ImFont* font = nullptr;
    choice->substitute = nullptr;
    choice->default_missing = 0;
    // Without a file name (no fonts folder) the built-in font is the choice, not an error.
    if (read_file && choice->path[0]) {
        FontLoad load;
        FontFileProblem problem;
        font = add_font_file(choice->path, size, config, &load, &problem);
        if (!font) {
            choice->default_missing = load == kFontMissing && SettingsIsDefaultFontPath(choice->path);
            font = add_substitute(shell, choice->path, size, config, &choice->substitute);
            report_font(app, shell, choice, what, load, problem);
        }
    }
    if (!font) {
        if (!shell->default_font) shell->default_font = atlas->AddFontDefault();
        font = shell->default_font;
    }
    if (shell->icon_font_data) {
        ImFontConfig merge;
        merge.OversampleH = kFontOversampleH;
        merge.OversampleV = kFontOversampleV;
        merge.MergeMode = true;
        merge.FontDataOwnedByAtlas = false;  // the data is the executable's resource
        atlas->AddFontFromMemoryTTF((void*)shell->icon_font_data, (int)shell->icon_font_size, size, &merge,
                                    kIconRanges);
    }
    return font;
}

// The file a built font was drawn from, or what stands in for one, for the log.
static const char* font_drawn(const FontSetting* font, const AppShell* shell) {
    if (font->substitute) return font->substitute;
    if (!font->font || font->font == shell->default_font) return "(built-in)";
    return font->path;
}

// Builds the atlas; false when it cannot be built or its texture would be larger than the device takes.
static bool atlas_fits_texture(ImFontAtlas* atlas) {
    return atlas->Build() && atlas->TexWidth > 0 && atlas->TexHeight > 0 &&
           atlas->TexWidth <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION &&
           atlas->TexHeight <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;
}

void AppRebuildFonts(AppState* app, AppShell* shell, float dpi_scale) {
    ImGuiIO& io = ImGui::GetIO();
    Settings* settings = shell->settings;
    shell->default_font = nullptr;
    io.Fonts->Clear();
    // Sizes back to the library's defaults (the colours stay), then scaled for the monitor.
    ImGuiStyle& style = ImGui::GetStyle();
    ImGuiStyle fresh;
    memcpy((void*)&style, (const void*)&fresh, offsetof(ImGuiStyle, Colors));
    style.ScaleAllSizes(dpi_scale);
    settings->text_font.font = add_font(app, shell, &settings->text_font, dpi_scale, "text font", true);
    settings->ui_font.font = add_font(app, shell, &settings->ui_font, dpi_scale, "UI font", true);
    if (!atlas_fits_texture(io.Fonts)) {
        // A font the check let through that the atlas cannot be built from (or not into a texture): the
        // built-in font for both, so that the window still draws.
        const char* line = "ERROR: The fonts could not be built into a texture. Using default font.";
        SessionOutputPrintf(app, 1, "%s\n", line);
        AppLog("%s", line);
        shell->default_font = nullptr;
        io.Fonts->Clear();
        settings->text_font.font = add_font(app, shell, &settings->text_font, dpi_scale, "text font", false);
        settings->ui_font.font = add_font(app, shell, &settings->ui_font, dpi_scale, "UI font", false);
        io.Fonts->Build();
    }
    AppLog("Fonts: text \"%s\" at %d px, UI \"%s\" at %d px", font_drawn(&settings->text_font, shell),
           settings->text_font.size, font_drawn(&settings->ui_font, shell), settings->ui_font.size);
    // The text views measure their lines again with the new font.
    for (SourceFile* f = app->source_files.open_list; f; f = f->next) f->view.widest_line = 0.0f;
    app->disassembly.view.widest_line = 0.0f;
    settings->text_font.rebuild = 0;
    settings->ui_font.rebuild = 0;
}

bool AppCreateFontTexture() {
    ID3D11Device* device = g_render_device.device;
    if (!device) return false;
    ImGuiIO& io = ImGui::GetIO();
    com_release(g_renderer.font_view);
    com_release(g_renderer.font_sampler);
    io.Fonts->SetTexID(nullptr);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    if (!pixels) return false;

    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = (UINT)width;
    desc.Height = (UINT)height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA initial = {};
    initial.pSysMem = pixels;
    initial.SysMemPitch = desc.Width * 4;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, &initial, &texture))) return false;
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipLevels = 1;
    HRESULT hr = device->CreateShaderResourceView(texture, &view, &g_renderer.font_view);
    texture->Release();
    if (FAILED(hr)) return false;
    io.Fonts->SetTexID((ImTextureID)g_renderer.font_view);

    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    return SUCCEEDED(device->CreateSamplerState(&sampler, &g_renderer.font_sampler));
}
