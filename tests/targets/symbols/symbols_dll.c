/* A DLL with its own PDB. */
__declspec(dllexport) int dll_value = 17;
static int s_dll_calls;

static int dll_square(int v) {
    return v * v;
}

__declspec(dllexport) int dll_compute(int x) {
    s_dll_calls++;
    int r = dll_square(x % 100) + s_dll_calls;
    return r;
}
