#pragma once
// The font files the program draws with when the one a setting names does not load: the system's default
// font, then monospace fonts that a Windows system, a Wine prefix or the Linux machine under Wine provides.
// The list is short and fixed; the first file of it that loads is drawn in place of the setting's.
#include <stddef.h>

#include "foundation/types.h"
#include "session/settings/settings.h"

constexpr u32 kFontSubstitutesMax = 8;
// The default font's file in the system's fonts folder (Lucida Console).
constexpr const char* kDefaultFontFile = "lucon.ttf";

// The system's fonts folder as UTF-8 without a trailing separator; false when it is not known.
bool FontsFolder(char* out, size_t size);
// Fills out with the substitutes in the order they are tried (the system's default font first); returns how
// many. Entries that do not fit a path are left out.
u32 FontSubstitutePaths(char (*out)[kSettingsPathSize], u32 capacity);
