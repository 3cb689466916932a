#pragma once
// The executable's resources: the window icon, the two compiled shaders and the icon font.
#include <windows.h>

#include "foundation/types.h"

constexpr int kResourceIcon = 103;
constexpr int kResourceVertexShader = 104;
constexpr int kResourcePixelShader = 105;
constexpr int kResourceIconFont = 106;

enum ResourceLoad : u32 {
    kResourceLoaded = 0,
    kResourceNotFound = 1,
    kResourceNotLoaded = 2,
};

// Finds, loads and locks an RT_RCDATA resource of the module; the data stays valid while the module is loaded.
ResourceLoad AppLoadDataResource(HMODULE module, int id, const void** data, u32* size);
