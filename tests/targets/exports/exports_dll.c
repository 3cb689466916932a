// Exported functions of several kinds; export_second calls back into the host, so a stop in the
// callback has a frame of this DLL (which has no PDB) on its stack.
typedef void (*ExportCallback)(int);

int export_counter = 3;

__attribute__((noinline)) int export_first(int x) { return x * 2 + export_counter; }

__attribute__((noinline)) int export_hidden(int x) { return x - 1; }

__attribute__((noinline)) int export_second(ExportCallback callback, int x) {
    int y = export_first(x) + export_hidden(x);
    if (callback) callback(y);
    return y + 1;
}
