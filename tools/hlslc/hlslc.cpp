// hlslc: compiles HLSL shaders to DXBC bytecode at build time, through the system's D3DCompile.
// Usage: hlslc <source.hlsl> <profile> <output> [<source.hlsl> <profile> <output> ...]
// Several shaders per call, so that the build starts the Windows runtime once.
#include <windows.h>
#include <d3dcompiler.h>
#include <stdio.h>
#include <stdlib.h>

typedef HRESULT(WINAPI* D3DCompileFn)(const void*, SIZE_T, const char*, const D3D_SHADER_MACRO*, ID3DInclude*,
                                      const char*, const char*, UINT, UINT, ID3DBlob**, ID3DBlob**);

// Reads a whole file into a malloc'd buffer; returns null on failure.
static char* read_file(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    char* data = nullptr;
    if (fseek(f, 0, SEEK_END) == 0) {
        long n = ftell(f);
        if (n >= 0 && fseek(f, 0, SEEK_SET) == 0) {
            data = (char*)malloc((size_t)n + 1);
            if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
                free(data);
                data = nullptr;
            }
            *size = n;
        }
    }
    fclose(f);
    return data;
}

// Compiles one shader; returns 0 on success, non-zero after printing the reason.
static int compile_one(D3DCompileFn compile, const char* source_path, const char* profile, const char* out_path) {
    long size = 0;
    char* source = read_file(source_path, &size);
    if (!source) {
        fprintf(stderr, "hlslc: cannot read %s\n", source_path);
        return 1;
    }
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = compile(source, (SIZE_T)size, source_path, nullptr, nullptr, "main", profile,
                         D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    free(source);
    if (errors) {
        fprintf(stderr, "%.*s\n", (int)errors->GetBufferSize(), (const char*)errors->GetBufferPointer());
        errors->Release();
    }
    if (FAILED(hr) || !code) {
        fprintf(stderr, "hlslc: %s failed to compile (%08lX)\n", source_path, (unsigned long)hr);
        if (code) code->Release();
        return 1;
    }
    int status = 0;
    FILE* out = fopen(out_path, "wb");
    if (!out || fwrite(code->GetBufferPointer(), 1, code->GetBufferSize(), out) != code->GetBufferSize()) {
        fprintf(stderr, "hlslc: cannot write %s\n", out_path);
        status = 1;
    }
    if (out && fclose(out) != 0) status = 1;
    code->Release();
    return status;
}

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 1) % 3 != 0) {
        fprintf(stderr, "usage: hlslc <source.hlsl> <profile> <output> [...]\n");
        return 2;
    }
    HMODULE compiler = LoadLibraryA("d3dcompiler_47.dll");
    D3DCompileFn compile = compiler ? (D3DCompileFn)(void*)GetProcAddress(compiler, "D3DCompile") : nullptr;
    if (!compile) {
        fprintf(stderr, "hlslc: d3dcompiler_47.dll with D3DCompile is not available\n");
        return 1;
    }
    int status = 0;
    for (int i = 1; i + 2 < argc; i += 3) status |= compile_one(compile, argv[i], argv[i + 1], argv[i + 2]);
    return status;
}
