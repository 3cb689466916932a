// The renderer of Dear ImGui's draw data: its shaders, states and buffers, and one frame's drawing.
#include <string.h>

#include "app/render_device.h"
#include "imgui.h"

// Creates straight into r; after a failure, the objects made so far stay until
// RenderCreateDeviceObjects releases them. Shader bytecode missing from start-up gives E_POINTER
// before anything is created.
static HRESULT create_shaders(ID3D11Device* device, RendererObjects& r) {
    const ShaderBytecode& vs = r.vertex_shader_code;
    const ShaderBytecode& ps = r.pixel_shader_code;
    if (!vs.data || !ps.data) return E_POINTER;
    HRESULT hr = device->CreateVertexShader(vs.data, vs.size, nullptr, &r.vertex_shader);
    if (FAILED(hr)) return hr;
    // The library's 20-byte vertex: position, texture coordinate, packed colour.
    static const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, (UINT)offsetof(ImDrawVert, pos), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, (UINT)offsetof(ImDrawVert, uv), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, (UINT)offsetof(ImDrawVert, col), D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // The layout is checked against the vertex shader's input signature, so that shader must take
    // POSITION, TEXCOORD and COLOR as laid out above.
    hr = device->CreateInputLayout(layout, 3, vs.data, vs.size, &r.input_layout);
    if (FAILED(hr)) return hr;
    D3D11_BUFFER_DESC cb = {};
    // Written with UpdateSubresource like the geometry: a buffer mapped for writing makes Wine's Direct3D
    // allocate a 64 MB block of persistently mapped buffer memory, which the software renderer fills with zeros.
    cb.ByteWidth = 64;
    // The 64 bytes are the 16 floats of the matrix that upload_projection writes whole each frame.
    cb.Usage = D3D11_USAGE_DEFAULT;
    cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    hr = device->CreateBuffer(&cb, nullptr, &r.constant_buffer);
    if (FAILED(hr)) return hr;
    return device->CreatePixelShader(ps.data, ps.size, nullptr, &r.pixel_shader);
}

static HRESULT create_states(ID3D11Device* device, RendererObjects& r) {
    D3D11_BLEND_DESC blend = {};
    blend.RenderTarget[0].BlendEnable = TRUE;
    blend.RenderTarget[0].SrcBlend = D3D11_BLEND_SRC_ALPHA;
    blend.RenderTarget[0].DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
    // Colour is blended over the target by source alpha. The alpha written is source alpha times
    // one minus itself, with the target's alpha ignored; for example, 0.5 gives 0.25.
    blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    HRESULT hr = device->CreateBlendState(&blend, &r.blend_state);
    if (FAILED(hr)) return hr;

    D3D11_RASTERIZER_DESC raster = {};
    raster.FillMode = D3D11_FILL_SOLID;
    // There is no culling, so triangles draw whichever way they wind. The scissor test is on
    // because each command sets its clip rectangle as the scissor.
    raster.CullMode = D3D11_CULL_NONE;
    raster.ScissorEnable = TRUE;
    raster.DepthClipEnable = TRUE;
    hr = device->CreateRasterizerState(&raster, &r.rasterizer_state);
    if (FAILED(hr)) return hr;

    D3D11_DEPTH_STENCIL_DESC depth = {};
    // Depth testing and stencil are off, so the remaining fields describe a state that is never
    // used.
    depth.DepthEnable = FALSE;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_ALWAYS;
    depth.StencilEnable = FALSE;
    depth.FrontFace.StencilFailOp = depth.FrontFace.StencilDepthFailOp = depth.FrontFace.StencilPassOp =
        D3D11_STENCIL_OP_KEEP;
    depth.FrontFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    depth.BackFace = depth.FrontFace;
    return device->CreateDepthStencilState(&depth, &r.depth_stencil_state);
}

bool RenderCreateDeviceObjects() {
    ID3D11Device* device = g_render_device.device;
    if (!device) return false;
    // Releasing first lets this run again on a device that already has objects, without leaking
    // them.
    RenderInvalidateDeviceObjects();
    // Every creation is checked: a renderer reported ready must never draw through a null object.
    if (FAILED(create_shaders(device, g_renderer)) || FAILED(create_states(device, g_renderer))) {
        // A failure part-way leaves nothing half-made; vertex_shader is null again afterwards.
        RenderInvalidateDeviceObjects();
        return false;
    }
    return true;
}

// Makes a geometry buffer of `count` elements when the present one is missing or too small. The buffers are
// written with UpdateSubresource rather than mapped: Wine's Direct3D waits for the frame before to be drawn
// whenever a buffer that frame used is mapped, even to be discarded (about 7 ms of spinning per frame with a
// software renderer), while an update travels with the command stream.
static bool ensure_buffer(ID3D11Buffer*& buffer, i32& capacity, i32 needed, i32 headroom, UINT element_size,
                          UINT bind) {
    // Buffers only grow. Example with the vertex headroom of 5000: 12000 vertices on an empty
    // buffer make one of 17000, 16000 later still fits, and 18000 makes a new one of 23000. On
    // failure the buffer is null with capacity 0, and the next frame tries again.
    if (buffer && capacity >= needed) return true;
    com_release(buffer);
    capacity = 0;
    D3D11_BUFFER_DESC desc = {};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.ByteWidth = (UINT)(needed + headroom) * element_size;
    desc.BindFlags = bind;
    if (FAILED(g_render_device.device->CreateBuffer(&desc, nullptr, &buffer))) return false;
    capacity = needed + headroom;
    return true;
}

// The frame's vertices and indices gathered into one block each before they go to the buffers.
struct GeometryStaging {
    ImVector<ImDrawVert> vertices;
    ImVector<ImDrawIdx> indices;
};
// Static, so the vectors keep their capacity between frames and resize allocates only when a frame
// is larger than any before it.
static GeometryStaging g_staging;

static void update_buffer(ID3D11DeviceContext* ctx, ID3D11Buffer* buffer, const void* data, UINT bytes) {
    // An empty frame has nothing to copy, so a zero-width box never reaches UpdateSubresource.
    if (bytes == 0) return;
    // For a buffer the box is measured in bytes: only [0, bytes) is written, and the headroom past
    // it is left as it was.
    D3D11_BOX box = {0, 0, 0, bytes, 1, 1};
    ctx->UpdateSubresource(buffer, 0, &box, data, 0, 0);
}

static bool upload_geometry(ID3D11DeviceContext* ctx, ImDrawData* draw_data) {
    RendererObjects& r = g_renderer;
    g_staging.vertices.resize(draw_data->TotalVtxCount);
    g_staging.indices.resize(draw_data->TotalIdxCount);
    ImDrawVert* vtx = g_staging.vertices.Data;
    ImDrawIdx* idx = g_staging.indices.Data;
    // Lists are packed in CmdLists order, the same order RenderDrawData walks to find each list's
    // first vertex and index.
    for (int n = 0; n < draw_data->CmdListsCount; n++) {
        const ImDrawList* list = draw_data->CmdLists[n];
        memcpy(vtx, list->VtxBuffer.Data, (size_t)list->VtxBuffer.Size * sizeof(ImDrawVert));
        memcpy(idx, list->IdxBuffer.Data, (size_t)list->IdxBuffer.Size * sizeof(ImDrawIdx));
        vtx += list->VtxBuffer.Size;
        idx += list->IdxBuffer.Size;
    }
    update_buffer(ctx, r.vertex_buffer, g_staging.vertices.Data, (UINT)draw_data->TotalVtxCount * sizeof(ImDrawVert));
    update_buffer(ctx, r.index_buffer, g_staging.indices.Data, (UINT)draw_data->TotalIdxCount * sizeof(ImDrawIdx));
    return true;
}

// The orthographic projection of the display rectangle.
static void upload_projection(ID3D11DeviceContext* ctx, const ImDrawData* draw_data) {
    // Maps x from [L, R] to [-1, 1], y from [T, B] to [1, -1], and z to 0.5. Example with
    // DisplayPos (0, 0) and size 800 by 600: x = 0 gives 0 * 2/800 + 800/(0 - 800) = -1, and y =
    // 600 gives 600 * 2/(0 - 600) + 600/600 = -1.
    float L = draw_data->DisplayPos.x;
    float R = L + draw_data->DisplaySize.x;
    float T = draw_data->DisplayPos.y;
    float B = T + draw_data->DisplaySize.y;
    const float projection[4][4] = {
        {2.0f / (R - L), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (T - B), 0.0f, 0.0f},
        {0.0f, 0.0f, 0.5f, 0.0f},
        {(R + L) / (L - R), (T + B) / (B - T), 0.5f, 1.0f},
    };
    ctx->UpdateSubresource(g_renderer.constant_buffer, 0, nullptr, projection, 0, 0);
}

// The context state the renderer changes, saved before drawing and put back after.
struct SavedContextState {
    // Each pointer receives a reference from a Get call in save_state and gives it up in
    // restore_state once it has been set back.
    UINT scissor_count, viewport_count;
    D3D11_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    D3D11_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    ID3D11RasterizerState* rasterizer;
    ID3D11BlendState* blend;
    FLOAT blend_factor[4];
    UINT sample_mask;
    ID3D11DepthStencilState* depth_stencil;
    UINT stencil_ref;
    ID3D11ShaderResourceView* ps_resource;
    ID3D11SamplerState* ps_sampler;
    ID3D11PixelShader* ps;
    ID3D11ClassInstance* ps_instances[256];
    UINT ps_instance_count;
    ID3D11VertexShader* vs;
    ID3D11ClassInstance* vs_instances[256];
    UINT vs_instance_count;
    ID3D11Buffer* vs_constant_buffer;
    D3D11_PRIMITIVE_TOPOLOGY topology;
    ID3D11Buffer* index_buffer;
    DXGI_FORMAT index_format;
    UINT index_offset;
    ID3D11Buffer* vertex_buffer;
    UINT vertex_stride, vertex_offset;
    ID3D11InputLayout* input_layout;
};

static void save_state(ID3D11DeviceContext* ctx, SavedContextState* s) {
    // Zeroed so that any slot the Get calls leave alone holds null, which com_release skips.
    memset(s, 0, sizeof(*s));
    // The counts go in as the array sizes and come back as the number actually bound.
    s->scissor_count = s->viewport_count = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;
    ctx->RSGetScissorRects(&s->scissor_count, s->scissors);
    ctx->RSGetViewports(&s->viewport_count, s->viewports);
    ctx->RSGetState(&s->rasterizer);
    ctx->OMGetBlendState(&s->blend, s->blend_factor, &s->sample_mask);
    ctx->OMGetDepthStencilState(&s->depth_stencil, &s->stencil_ref);
    ctx->PSGetShaderResources(0, 1, &s->ps_resource);
    ctx->PSGetSamplers(0, 1, &s->ps_sampler);
    // The same in-out counting for class instances, up to the 256 slots of each array.
    s->ps_instance_count = s->vs_instance_count = 256;
    ctx->PSGetShader(&s->ps, s->ps_instances, &s->ps_instance_count);
    ctx->VSGetShader(&s->vs, s->vs_instances, &s->vs_instance_count);
    ctx->VSGetConstantBuffers(0, 1, &s->vs_constant_buffer);
    ctx->IAGetPrimitiveTopology(&s->topology);
    ctx->IAGetIndexBuffer(&s->index_buffer, &s->index_format, &s->index_offset);
    ctx->IAGetVertexBuffers(0, 1, &s->vertex_buffer, &s->vertex_stride, &s->vertex_offset);
    ctx->IAGetInputLayout(&s->input_layout);
}

static void restore_state(ID3D11DeviceContext* ctx, SavedContextState* s) {
    // Each state is set back before its saved reference is released; the context holds its own, so
    // the object lives on while it is bound.
    ctx->RSSetScissorRects(s->scissor_count, s->scissors);
    ctx->RSSetViewports(s->viewport_count, s->viewports);
    ctx->RSSetState(s->rasterizer);
    com_release(s->rasterizer);
    ctx->OMSetBlendState(s->blend, s->blend_factor, s->sample_mask);
    com_release(s->blend);
    ctx->OMSetDepthStencilState(s->depth_stencil, s->stencil_ref);
    com_release(s->depth_stencil);
    ctx->PSSetShaderResources(0, 1, &s->ps_resource);
    com_release(s->ps_resource);
    ctx->PSSetSamplers(0, 1, &s->ps_sampler);
    com_release(s->ps_sampler);
    ctx->PSSetShader(s->ps, s->ps_instances, s->ps_instance_count);
    com_release(s->ps);
    for (UINT i = 0; i < s->ps_instance_count; i++) com_release(s->ps_instances[i]);
    ctx->VSSetShader(s->vs, s->vs_instances, s->vs_instance_count);
    com_release(s->vs);
    for (UINT i = 0; i < s->vs_instance_count; i++) com_release(s->vs_instances[i]);
    ctx->VSSetConstantBuffers(0, 1, &s->vs_constant_buffer);
    com_release(s->vs_constant_buffer);
    ctx->IASetPrimitiveTopology(s->topology);
    ctx->IASetIndexBuffer(s->index_buffer, s->index_format, s->index_offset);
    com_release(s->index_buffer);
    ctx->IASetVertexBuffers(0, 1, &s->vertex_buffer, &s->vertex_stride, &s->vertex_offset);
    com_release(s->vertex_buffer);
    ctx->IASetInputLayout(s->input_layout);
    com_release(s->input_layout);
}

static void set_render_state(ID3D11DeviceContext* ctx, const ImDrawData* draw_data) {
    RendererObjects& r = g_renderer;
    D3D11_VIEWPORT viewport = {};
    // The viewport starts at (0, 0), because the projection and the scissor offsets take
    // DisplayPos out instead.
    viewport.Width = draw_data->DisplaySize.x;
    viewport.Height = draw_data->DisplaySize.y;
    viewport.MaxDepth = 1.0f;
    ctx->RSSetViewports(1, &viewport);
    UINT stride = sizeof(ImDrawVert);
    UINT offset = 0;
    ctx->IASetInputLayout(r.input_layout);
    // Offset 0 because upload_geometry writes from the start of each buffer.
    ctx->IASetVertexBuffers(0, 1, &r.vertex_buffer, &stride, &offset);
    // The index format follows Dear ImGui's index type: 2 bytes gives R16_UINT, anything else
    // R32_UINT.
    ctx->IASetIndexBuffer(r.index_buffer, sizeof(ImDrawIdx) == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, 0);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ctx->VSSetShader(r.vertex_shader, nullptr, 0);
    ctx->VSSetConstantBuffers(0, 1, &r.constant_buffer);
    ctx->PSSetShader(r.pixel_shader, nullptr, 0);
    // Only the sampler is set here; the texture is bound per command in RenderDrawData.
    ctx->PSSetSamplers(0, 1, &r.font_sampler);
    const float blend_factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The blend chosen in create_states does not use the blend factor; the mask 0xFFFFFFFF keeps
    // every sample.
    ctx->OMSetBlendState(r.blend_state, blend_factor, 0xFFFFFFFF);
    ctx->OMSetDepthStencilState(r.depth_stencil_state, 0);
    ctx->RSSetState(r.rasterizer_state);
}

void RenderDrawData(ImDrawData* draw_data) {
    ID3D11DeviceContext* ctx = g_render_device.context;
    RendererObjects& r = g_renderer;
    // vertex_shader stands for the whole set made by RenderCreateDeviceObjects, since a failed
    // creation leaves it null.
    if (!ctx || !r.vertex_shader || !draw_data) return;
    // A zero size, as with a minimised window, draws nothing and keeps upload_projection from
    // dividing by zero.
    if (draw_data->DisplaySize.x <= 0.0f || draw_data->DisplaySize.y <= 0.0f) return;
    // If either buffer fails, the frame is skipped before any context state is touched.
    if (!ensure_buffer(r.vertex_buffer, r.vertex_capacity, draw_data->TotalVtxCount, kRenderVertexHeadroom,
                       sizeof(ImDrawVert), D3D11_BIND_VERTEX_BUFFER))
        return;
    if (!ensure_buffer(r.index_buffer, r.index_capacity, draw_data->TotalIdxCount, kRenderIndexHeadroom,
                       sizeof(ImDrawIdx), D3D11_BIND_INDEX_BUFFER))
        return;
    if (!upload_geometry(ctx, draw_data)) return;
    upload_projection(ctx, draw_data);

    SavedContextState saved;
    // Saved after the uploads, which change no pipeline state, and before the renderer's own state
    // is bound.
    save_state(ctx, &saved);
    set_render_state(ctx, draw_data);

    // One draw per command, the indices of all lists one after the other in the shared buffers.
    UINT index_position = 0;
    INT vertex_base = 0;
    // ClipRect is in Dear ImGui's display coordinates, and taking DisplayPos out gives target
    // pixels. Example: DisplayPos (100, 50) and ClipRect (150, 60, 400, 300) give the scissor (50,
    // 10, 300, 250).
    ImVec2 clip_origin = draw_data->DisplayPos;
    for (int n = 0; n < draw_data->CmdListsCount; n++) {
        const ImDrawList* list = draw_data->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; c++) {
            const ImDrawCmd* cmd = &list->CmdBuffer[c];
            if (cmd->UserCallback) {
                // A callback runs with the renderer's state bound, and its ElemCount still moves
                // index_position on below.
                cmd->UserCallback(list, cmd);
            } else {
                const D3D11_RECT scissor = {(LONG)(cmd->ClipRect.x - clip_origin.x),
                                            (LONG)(cmd->ClipRect.y - clip_origin.y),
                                            (LONG)(cmd->ClipRect.z - clip_origin.x),
                                            (LONG)(cmd->ClipRect.w - clip_origin.y)};
                ctx->RSSetScissorRects(1, &scissor);
                // The texture id is taken as a shader resource view and bound at slot 0, where the
                // pixel shader samples it with font_sampler.
                ID3D11ShaderResourceView* texture = (ID3D11ShaderResourceView*)cmd->GetTexID();
                ctx->PSSetShaderResources(0, 1, &texture);
                // A list's indices count from its own first vertex, so vertex_base moves them to
                // where upload_geometry put that list. Example: list 0 has 400 vertices and 600
                // indices, so list 1's first command draws from index 600 with base vertex 400.
                ctx->DrawIndexed(cmd->ElemCount, index_position, vertex_base);
            }
            index_position += cmd->ElemCount;
        }
        vertex_base += list->VtxBuffer.Size;
    }
    // Gives the caller back its viewports, scissors, shaders, states and bindings, and drops the
    // references save_state took.
    restore_state(ctx, &saved);
}
