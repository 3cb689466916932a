// Device, swap chain and main render-target view of the user interface.
#include "app/render_device.h"

#include <dxgi1_2.h>

#include "imgui.h"

// The device, context, swap chain and view are written only by RenderCreateDevice once every step
// has succeeded, and are released and nulled through com_release, so a null device or swap chain
// tells the other functions that there is nothing to use.
RenderDeviceState g_render_device;
RendererObjects g_renderer;

// Matches RenderSeams::present, so the call goes through g_render_seams and a test can make it
// fail.
static HRESULT present_swap_chain(IDXGISwapChain* swap_chain, UINT sync_interval, UINT flags) {
    return swap_chain->Present(sync_interval, flags);
}

static HRESULT resize_swap_chain(IDXGISwapChain* swap_chain, UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                 UINT flags) {
    return swap_chain->ResizeBuffers(count, width, height, format, flags);
}

RenderSeams g_render_seams = {D3D11CreateDevice, present_swap_chain, resize_swap_chain};

// Any other failing HRESULT, E_OUTOFMEMORY for one, leaves the device in place; the main window's
// resize then only logs and returns.
bool RenderIsDeviceLost(HRESULT hr) { return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET; }

// Tries hardware, WARP and reference in turn; a runtime without 11_1 answers E_INVALIDARG and is asked
// again without it.
static HRESULT create_device(ID3D11Device** device, ID3D11DeviceContext** context) {
    static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                               D3D_FEATURE_LEVEL_10_0};
    static const D3D_DRIVER_TYPE drivers[] = {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP,
                                              D3D_DRIVER_TYPE_REFERENCE};
    HRESULT hr = E_FAIL;
    for (D3D_DRIVER_TYPE driver : drivers) {
        D3D_FEATURE_LEVEL got;
        // All four levels are asked for first. On E_INVALIDARG the second call passes levels + 1
        // with a count of 3, so it asks for 11_0, 10_1 and 10_0 only.
        hr = g_render_seams.create_device(nullptr, driver, nullptr, 0, levels, 4, D3D11_SDK_VERSION, device, &got,
                                          context);
        if (hr == E_INVALIDARG)
            hr = g_render_seams.create_device(nullptr, driver, nullptr, 0, levels + 1, 3, D3D11_SDK_VERSION, device,
                                              &got, context);
        // The first driver type that succeeds is kept; when all three fail, the reference driver's
        // HRESULT is the one returned.
        if (SUCCEEDED(hr)) return hr;
    }
    return hr;
}

// The factory that made the device's adapter.
static HRESULT device_factory(ID3D11Device* device, IDXGIFactory1** factory) {
    IDXGIDevice* dxgi_device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    // Goes from device to adapter to factory, each step only after the one before has succeeded;
    // com_release skips whatever was never obtained, and the factory is handed back holding a
    // reference the caller releases.
    HRESULT hr = device->QueryInterface(__uuidof(IDXGIDevice), (void**)&dxgi_device);
    if (SUCCEEDED(hr)) hr = dxgi_device->GetAdapter(&adapter);
    if (SUCCEEDED(hr)) hr = adapter->GetParent(__uuidof(IDXGIFactory1), (void**)factory);
    com_release(adapter);
    com_release(dxgi_device);
    return hr;
}

static HRESULT create_swap_chain(IDXGIFactory1* factory, ID3D11Device* device, HWND window,
                                 IDXGISwapChain** swap_chain) {
    IDXGIFactory2* factory2 = nullptr;
    // With DXGI 1.2's factory the swap chain is made through CreateSwapChainForHwnd. Both
    // descriptions leave width and height at zero, so DXGI takes the size from the window's client
    // area.
    if (SUCCEEDED(factory->QueryInterface(__uuidof(IDXGIFactory2), (void**)&factory2))) {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 1;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        IDXGISwapChain1* swap_chain1 = nullptr;
        HRESULT hr = factory2->CreateSwapChainForHwnd(device, window, &desc, nullptr, nullptr, &swap_chain1);
        // Asked for as IDXGISwapChain so that both paths hand back the same interface; the query
        // holds its own reference, so swap_chain1 is released.
        if (SUCCEEDED(hr)) hr = swap_chain1->QueryInterface(__uuidof(IDXGISwapChain), (void**)swap_chain);
        com_release(swap_chain1);
        com_release(factory2);
        return hr;
    }
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.RefreshRate.Numerator = 60;
    desc.BufferDesc.RefreshRate.Denominator = 1;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    return factory->CreateSwapChain(device, &desc, swap_chain);
}

static HRESULT create_target_view(ID3D11Device* device, IDXGISwapChain* swap_chain, ID3D11RenderTargetView** view) {
    ID3D11Texture2D* back_buffer = nullptr;
    HRESULT hr = swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&back_buffer);
    // The view keeps its own reference to the back buffer after back_buffer is released, which is
    // why the view must go before ResizeBuffers.
    if (SUCCEEDED(hr)) hr = device->CreateRenderTargetView(back_buffer, nullptr, view);
    com_release(back_buffer);
    return hr;
}

u64 RenderCreateDevice(HWND window) {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGIFactory1* factory = nullptr;
    IDXGISwapChain* swap_chain = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    HRESULT hr = create_device(&device, &context);
    if (SUCCEEDED(hr)) hr = device_factory(device, &factory);
    // Stops DXGI from switching the window to full screen on Alt+Enter.
    if (SUCCEEDED(hr)) hr = factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
    if (SUCCEEDED(hr)) hr = create_swap_chain(factory, device, window, &swap_chain);
    if (SUCCEEDED(hr)) hr = create_target_view(device, swap_chain, &view);
    com_release(factory);
    if (FAILED(hr)) {
        com_release(view);
        com_release(swap_chain);
        com_release(context);
        com_release(device);
        // Example: E_FAIL (0x80004005) comes back as 0x8000400500000001; the low bit marks a
        // failure, so 0 alone means success.
        return ((u64)(u32)hr << 32) | 1;
    }
    // Reached only when every step has succeeded. A device already held is not released here, so a
    // caller replacing one destroys it first, as the main window's resize does.
    g_render_device.device = device;
    g_render_device.context = context;
    g_render_device.window = window;
    g_render_device.swap_chain = swap_chain;
    g_render_device.main_rtv = view;
    return 0;
}

void RenderDestroyDevice() {
    // Renderer objects are released before the device, because RenderInvalidateDeviceObjects does
    // nothing once g_render_device.device is null.
    RenderInvalidateDeviceObjects();
    com_release(g_render_device.main_rtv);
    com_release(g_render_device.swap_chain);
    com_release(g_render_device.context);
    com_release(g_render_device.device);
}

HRESULT RenderCreateMainTargetView() {
    // Returns E_POINTER without a device or swap chain, for instance after a failed re-creation;
    // the main window's resize then returns without drawing.
    if (!g_render_device.device || !g_render_device.swap_chain) return E_POINTER;
    ID3D11RenderTargetView* view = nullptr;
    HRESULT hr = create_target_view(g_render_device.device, g_render_device.swap_chain, &view);
    if (SUCCEEDED(hr)) g_render_device.main_rtv = view;
    return hr;
}

void RenderReleaseMainTargetView() {
    // Unbinding first drops the context's reference to the view, and through the view to buffer 0.
    if (g_render_device.context) g_render_device.context->OMSetRenderTargets(0, nullptr, nullptr);
    com_release(g_render_device.main_rtv);
}

void RenderInvalidateDeviceObjects() {
    if (!g_render_device.device) return;
    RendererObjects& r = g_renderer;
    com_release(r.index_buffer);
    com_release(r.vertex_buffer);
    // Zero capacities make ensure_buffer create both buffers again on the next frame.
    r.index_capacity = 0;
    r.vertex_capacity = 0;
    com_release(r.blend_state);
    com_release(r.depth_stencil_state);
    com_release(r.rasterizer_state);
    com_release(r.pixel_shader);
    com_release(r.constant_buffer);
    com_release(r.input_layout);
    com_release(r.vertex_shader);
    com_release(r.font_view);
    com_release(r.font_sampler);
    com_release(r.frame_query);
    // The font view just released was the atlas's texture id, so the id is cleared; GetIO needs a
    // current Dear ImGui context.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void RenderEndFrame() {
    ID3D11Device* device = g_render_device.device;
    ID3D11DeviceContext* ctx = g_render_device.context;
    if (!device || !ctx) return;
    // The query is made on first use and again after each invalidation. If creation fails the
    // frame is not marked, RenderFrameInFlight answers false, and the loop does not hold frames
    // back.
    if (!g_renderer.frame_query) {
        D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
        if (FAILED(device->CreateQuery(&desc, &g_renderer.frame_query))) return;
    }
    ctx->End(g_renderer.frame_query);
}

bool RenderFrameInFlight() {
    ID3D11DeviceContext* ctx = g_render_device.context;
    if (!ctx || !g_renderer.frame_query) return false;
    // Flags 0 let GetData flush the commands queued so far. S_FALSE means the event has not been
    // reached yet; S_OK and any error, a lost device among them, count as done.
    return ctx->GetData(g_renderer.frame_query, nullptr, 0, 0) == S_FALSE;
}
