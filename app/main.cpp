// Kestrune's entry point. The window and the engine join as they are built; until then the
// program reports what it is and checks that the foundation works on this system.
#include <stdio.h>

#include "foundation/cng_hash.h"
#include "foundation/utf8.h"

int main(int argc, char** argv) {
    printf("Kestrune %d.%d.%d.%d\n", KESTRUNE_VERSION_MAJOR, KESTRUNE_VERSION_MINOR, KESTRUNE_VERSION_PATCH,
           KESTRUNE_VERSION_TWEAK);
    char directory[1024];
    if (utf8_get_current_directory(sizeof(directory), directory)) printf("Working directory: %s\n", directory);
    CngProviders providers;
    bool hashing = cng_open_providers(&providers);
    printf("Source checksums (MD5, SHA1, SHA256): %s\n", hashing ? "available" : "unavailable");
    cng_close_providers(&providers);
    return hashing ? 0 : 1;
}
