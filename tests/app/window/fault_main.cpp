// Kestrune with faults injected for the window tests. KESTRUNE_TEST_FAULT chooses one:
//   present-lost=N   the N-th Present reports a removed device (once)
//   resize-lost-below-width=W  the first ResizeBuffers to a width below W reports a reset device
//   no-device        every device creation fails with DXGI_ERROR_UNSUPPORTED
//   present-lost-no-device=N,MS  the N-th Present reports a removed device, and every try to make the device
//                    again fails for MS milliseconds after that
//   slow-present=MS  every Present takes MS milliseconds more: frames slower than the keys typed
//   hold-stop=MS     the engine's debug thread waits MS milliseconds as it enters each stop, its events posted
//                    and the stopped state not yet set: the window meets every stop while it is being entered
// Built also without resource 104 or 105, to see start-up fail at the shaders.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "app/app_main.h"
#include "app/render_device.h"
#include "engine/interface/run_interface.h"

static long g_present_fault_at = -1;
static long g_resize_fault_width = -1;
static long g_presents = 0;
static DWORD g_present_delay_ms = 0;

static long g_no_device_ms = 0;
static DWORD g_no_device_until = 0;
static bool g_device_lost = false;

static HRESULT faulty_present(IDXGISwapChain* swap_chain, UINT sync_interval, UINT flags) {
    if (++g_presents == g_present_fault_at) {
        g_device_lost = true;
        g_no_device_until = GetTickCount() + (DWORD)g_no_device_ms;
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return swap_chain->Present(sync_interval, flags);
}

static HRESULT WINAPI flaky_device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE software, UINT flags,
                                   const D3D_FEATURE_LEVEL* levels, UINT level_count, UINT sdk, ID3D11Device** device,
                                   D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context) {
    if (g_device_lost && (LONG)(g_no_device_until - GetTickCount()) > 0) return DXGI_ERROR_UNSUPPORTED;
    return D3D11CreateDevice(adapter, driver, software, flags, levels, level_count, sdk, device, level, context);
}

static HRESULT slow_present(IDXGISwapChain* swap_chain, UINT sync_interval, UINT flags) {
    Sleep(g_present_delay_ms);
    return swap_chain->Present(sync_interval, flags);
}

static HRESULT faulty_resize(IDXGISwapChain* swap_chain, UINT count, UINT width, UINT height, DXGI_FORMAT format,
                             UINT flags) {
    if ((long)width < g_resize_fault_width) {
        g_resize_fault_width = -1;
        return DXGI_ERROR_DEVICE_RESET;
    }
    return swap_chain->ResizeBuffers(count, width, height, format, flags);
}

static HRESULT WINAPI no_device(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT, UINT,
                                ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**) {
    return DXGI_ERROR_UNSUPPORTED;
}

static DWORD g_stop_hold_ms = 0;

static void hold_stop(EngineState*, u32 point, u32, void*) {
    if (point == kPauseStopEntering) Sleep(g_stop_hold_ms);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
    const char* fault = getenv("KESTRUNE_TEST_FAULT");
    if (fault && strncmp(fault, "present-lost=", 13) == 0) {
        g_present_fault_at = atol(fault + 13);
        g_render_seams.present = faulty_present;
    } else if (fault && strncmp(fault, "resize-lost-below-width=", 24) == 0) {
        g_resize_fault_width = atol(fault + 24);
        g_render_seams.resize_buffers = faulty_resize;
    } else if (fault && strncmp(fault, "present-lost-no-device=", 23) == 0) {
        char* rest = nullptr;
        g_present_fault_at = strtol(fault + 23, &rest, 10);
        g_no_device_ms = rest && *rest == ',' ? atol(rest + 1) : 0;
        g_render_seams.present = faulty_present;
        g_render_seams.create_device = flaky_device;
    } else if (fault && strncmp(fault, "slow-present=", 13) == 0) {
        g_present_delay_ms = (DWORD)atol(fault + 13);
        g_render_seams.present = slow_present;
    } else if (fault && strncmp(fault, "hold-stop=", 10) == 0) {
        g_stop_hold_ms = (DWORD)atol(fault + 10);
        engine_set_new_runs_pause_hook(hold_stop, nullptr);
    } else if (fault && strcmp(fault, "no-device") == 0) {
        g_render_seams.create_device = no_device;
    }
    char** argv = AppArgumentsFromWide(__argc, __wargv);
    if (!argv) return 1;
    AppRun(instance, __argc, argv, show_command);
}
