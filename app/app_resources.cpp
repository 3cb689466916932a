// Loading of the executable's data resources.
#include "app/app_resources.h"

// The outputs are cleared first, so every failure leaves data null and size 0. A resource that is
// found but cannot be loaded or locked, or is empty, gives kResourceNotLoaded.
ResourceLoad AppLoadDataResource(HMODULE module, int id, const void** data, u32* size) {
    *data = nullptr;
    *size = 0;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!found) return kResourceNotFound;
    HGLOBAL loaded = LoadResource(module, found);
    const void* locked = loaded ? LockResource(loaded) : nullptr;
    DWORD length = SizeofResource(module, found);
    if (!locked || length == 0) return kResourceNotLoaded;
    *data = locked;
    *size = (u32)length;
    return kResourceLoaded;
}
