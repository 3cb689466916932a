#pragma once
// Direct3D 11 side of the user interface: the device, its swap chain on the main window, the main
// render-target view, and the renderer of Dear ImGui's draw data (shaders from the executable's resources).
#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include "foundation/types.h"

struct ImDrawData;

// Compiled shader bytecode pointing into the executable's resources.
struct ShaderBytecode {
    const void* data;
    u32 size;
};

// The device state: all null when there is no device.
struct RenderDeviceState {
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    HWND window;  // the window the swap chain was made for
    IDXGISwapChain* swap_chain;
    ID3D11RenderTargetView* main_rtv;  // on buffer 0; re-made on every resize
};

// The renderer's objects, made by RenderCreateDeviceObjects (the font texture by the frame driver).
struct RendererObjects {
    ID3D11Buffer* vertex_buffer;      // default usage, written by UpdateSubresource
    i32 vertex_capacity;  // in vertices
    ID3D11Buffer* index_buffer;
    i32 index_capacity;  // in indices
    ID3D11VertexShader* vertex_shader;
    ID3D11InputLayout* input_layout;
    ID3D11Buffer* constant_buffer;  // one 4x4 float projection matrix
    ID3D11PixelShader* pixel_shader;
    ID3D11BlendState* blend_state;
    ID3D11RasterizerState* rasterizer_state;
    ID3D11DepthStencilState* depth_stencil_state;
    ID3D11ShaderResourceView* font_view;
    ID3D11SamplerState* font_sampler;
    ID3D11Query* frame_query;  // an event query ended after each Present (RenderEndFrame)
    ShaderBytecode vertex_shader_code;  // set by start-up
    ShaderBytecode pixel_shader_code;
};

extern RenderDeviceState g_render_device;
extern RendererObjects g_renderer;

constexpr i32 kRenderVertexHeadroom = 5000;
constexpr i32 kRenderIndexHeadroom = 10000;

// The calls that fail only on broken or lost devices go through this table, so that tests can make them fail.
struct RenderSeams {
    HRESULT(WINAPI* create_device)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*, UINT,
                                   UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
    HRESULT (*present)(IDXGISwapChain* swap_chain, UINT sync_interval, UINT flags);
    HRESULT (*resize_buffers)(IDXGISwapChain* swap_chain, UINT count, UINT width, UINT height, DXGI_FORMAT format,
                              UINT flags);
};
extern RenderSeams g_render_seams;  // the system's functions unless a test replaced them

// Creates the device, swap chain and main render-target view on the window; returns 0, or
// (HRESULT << 32) | 1 with the failing step's HRESULT, the device state then unchanged.
u64 RenderCreateDevice(HWND window);
// Releases the renderer's objects, then the view, swap chain, context and device.
void RenderDestroyDevice();
// Creates the renderer's objects; returns false without a device or when any creation fails.
bool RenderCreateDeviceObjects();
// Releases the renderer's objects (buffers, shaders, states, font view and sampler) and clears the
// font atlas's texture id.
void RenderInvalidateDeviceObjects();
// Renders one frame's draw data into the render target bound now.
void RenderDrawData(ImDrawData* draw_data);

// Marks the end of the frame just presented, for RenderFrameInFlight.
void RenderEndFrame();
// Whether the renderer has not yet carried out the frame marked last; asks without waiting. The main loop
// holds the next frame back meanwhile: Wine's Present spins while the renderer is frames behind.
bool RenderFrameInFlight();
// Makes the main render-target view on buffer 0 of the swap chain; returns the HRESULT.
HRESULT RenderCreateMainTargetView();
// Releases the main render-target view and unbinds it from the context first, so that the swap chain
// has no outside reference to its buffer (ResizeBuffers refuses otherwise).
void RenderReleaseMainTargetView();
// Releases a COM object when there is one and forgets it.
template <typename T>
inline void com_release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// True for the two results that mean the device is gone and must be made again.
bool RenderIsDeviceLost(HRESULT hr);
