// The font atlas: the UI and text fonts with the icon glyphs merged in, and its texture.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "app/app_frame.h"
#include "app/render_device.h"
#include "foundation/utf8.h"
#include "imgui.h"

// The icon font's glyphs, as pairs ending in zero.
static const ImWchar kIconRanges[] = {0xE000, 0xE002, 0xE003, 0xE004, 0xE005, 0xE006, 0xE007, 0xE008, 0xE009,
                                      0xE00A, 0xE00B, 0xE00C, 0xE00D, 0xE00E, 0xE00F, 0xE010, 0};

float AppScaledFontSize(i32 size_px, float dpi_scale) {
    float size = (float)size_px * dpi_scale;
    // A hand-edited size of 0 or less would stop the atlas build.
    return size >= 1.0f ? size : 1.0f;
}

// The library stops on a font file it cannot read, so the file is tried first.
static bool file_is_readable(const char* path) {
    if (!path[0]) return false;
    HANDLE file = utf8_create_file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Adds one font (the built-in one when its file cannot be read) and merges the icons into it.
static ImFont* add_font(AppState* app, AppShell* shell, const FontSetting* choice, float dpi_scale, const char* what) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    float size = AppScaledFontSize(choice->size, dpi_scale);
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    ImFont* font = file_is_readable(choice->path) ? atlas->AddFontFromFileTTF(choice->path, size, &config) : nullptr;
    if (!font) {
        // Without a file name (no fonts folder) the built-in font is the choice, not an error.
        if (choice->path[0])
            SessionOutputPrintf(app, 1, "ERROR: Unable to open %s file \"%s\". Using default font.\n", what, choice->path);
        if (!shell->default_font) shell->default_font = atlas->AddFontDefault();
        font = shell->default_font;
    }
    if (shell->icon_font_data) {
        ImFontConfig merge;
        merge.OversampleH = 2;
        merge.OversampleV = 1;
        merge.MergeMode = true;
        merge.FontDataOwnedByAtlas = false;  // the data is the executable's resource
        atlas->AddFontFromMemoryTTF((void*)shell->icon_font_data, (int)shell->icon_font_size, size, &merge,
                                    kIconRanges);
    }
    return font;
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
    settings->text_font.font = add_font(app, shell, &settings->text_font, dpi_scale, "text font");
    settings->ui_font.font = add_font(app, shell, &settings->ui_font, dpi_scale, "UI font");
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
