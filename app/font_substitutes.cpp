#include "app/font_substitutes.h"

#include <windows.h>
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

#include "foundation/utf8.h"

// Monospace fonts in the system's fonts folder, most readable first: the default, the
// ones every Windows has since Vista and XP, and DejaVu Sans Mono where a prefix was given it.
static const char* const kFolderFonts[] = {kDefaultFontFile, "consola.ttf", "cour.ttf", "DejaVuSansMono.ttf"};
// The Linux machine's own fonts under Wine (Z: is its root): Debian's fonts-dejavu-core and fonts-liberation.
static const char* const kMachineFonts[] = {
    "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf",
    "Z:\\usr\\share\\fonts\\truetype\\liberation\\LiberationMono-Regular.ttf",
};

bool FontsFolder(char* out, size_t size) {
    wchar_t* fonts = nullptr;
    bool found = false;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &fonts)) && fonts) {
        i32 n = utf8_from_wide(fonts, (u32)wcslen(fonts) + 1, out, (i32)size);
        found = n > 1 && out[0] != 0;
    }
    CoTaskMemFree(fonts);
    return found;
}

u32 FontSubstitutePaths(char (*out)[kSettingsPathSize], u32 capacity) {
    u32 count = 0;
    char folder[kSettingsPathSize];
    if (FontsFolder(folder, sizeof(folder))) {
        for (const char* name : kFolderFonts) {
            if (count == capacity) return count;
            int written = snprintf(out[count], kSettingsPathSize, "%s\\%s", folder, name);
            if (written > 0 && written < (int)kSettingsPathSize) count++;
        }
    }
    for (const char* path : kMachineFonts) {
        if (count == capacity) return count;
        snprintf(out[count++], kSettingsPathSize, "%s", path);
    }
    return count;
}
