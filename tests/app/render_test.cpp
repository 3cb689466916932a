// The Direct3D 11 device and renderer on a real device (Wine's, under Xvfb): device creation and its
// fallbacks, drawing checked by reading pixels back, buffer growth, the context state kept, resizing.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "app/app_main.h"
#include "app/app_resources.h"
#include "app/render_device.h"
#include "imgui.h"

// Registers the window class once per process, with the default window procedure; the window is
// never shown, and a null return is caught by the callers' ASSERTs.
static HWND make_window(int w, int h) {
    static bool registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "render_test_window";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowA("render_test_window", "render test", WS_OVERLAPPEDWINDOW, 0, 0, w, h, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Shader bytecode comes from the running executable's own resources; pointer and size go into
// g_renderer, where RenderCreateDeviceObjects looks for them, so this runs before it. A failing
// ASSERT returns only from this helper.
static void load_shaders() {
    const void* data;
    u32 size;
    ASSERT_EQ(AppLoadDataResource(GetModuleHandleW(nullptr), kResourceVertexShader, &data, &size), kResourceLoaded);
    g_renderer.vertex_shader_code = ShaderBytecode{data, size};
    ASSERT_EQ(AppLoadDataResource(GetModuleHandleW(nullptr), kResourcePixelShader, &data, &size), kResourceLoaded);
    g_renderer.pixel_shader_code = ShaderBytecode{data, size};
}

// A device on a hidden window, an offscreen target of 64 x 64 pixels, a white texture and a sampler.
struct RenderFixture : ::testing::Test {
    // The side of the offscreen target in pixels; read_back and every pixel index below use it.
    static const int kSize = 64;
    HWND window = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* target_view = nullptr;
    ID3D11ShaderResourceView* white = nullptr;

    // Order matters: shaders before the device objects, the device before the targets made on it;
    // RenderCreateDevice returns 0 on success.
    void SetUp() override {
        load_shaders();
        window = make_window(320, 240);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(RenderCreateDevice(window), 0u);
        ASSERT_TRUE(RenderCreateDeviceObjects());
        SetUpTargets();
    }
    // Separate from SetUp so a test that makes the device again can rebuild these on the new
    // device.
    void SetUpTargets() {
        ID3D11Device* device = g_render_device.device;
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = kSize;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        ASSERT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target));
        ASSERT_HRESULT_SUCCEEDED(device->CreateRenderTargetView(target, nullptr, &target_view));
        // All four bytes 0xFF: one opaque white RGBA8 pixel.
        const u32 white_pixel = 0xFFFFFFFF;
        // Row and slice pitch of 4 bytes: the texture is a single pixel of four one-byte channels.
        D3D11_SUBRESOURCE_DATA init = {&white_pixel, 4, 4};
        desc.Width = desc.Height = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* tex = nullptr;
        ASSERT_HRESULT_SUCCEEDED(device->CreateTexture2D(&desc, &init, &tex));
        ASSERT_HRESULT_SUCCEEDED(device->CreateShaderResourceView(tex, nullptr, &white));
        // The shader resource view keeps its own reference to the texture, so releasing the
        // texture here leaves it alive through the view.
        tex->Release();
        D3D11_SAMPLER_DESC sampler = {};
        sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
        // The sampler goes into g_renderer's font sampler field, the one the renderer binds when
        // drawing.
        ASSERT_HRESULT_SUCCEEDED(device->CreateSamplerState(&sampler, &g_renderer.font_sampler));
    }
    // The test's own objects are released before RenderDestroyDevice, and each is checked for null
    // because SetUp may have stopped at a failed ASSERT.
    void TearDown() override {
        if (white) white->Release();
        if (target_view) target_view->Release();
        if (target) target->Release();
        RenderDestroyDevice();
        if (window) DestroyWindow(window);
    }

    // Binds the offscreen target with no depth buffer and clears it to 0.25 grey, which reads back
    // as 0.25 * 255 = 63.75, rounded to 0x40 per channel.
    void clear() {
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        g_render_device.context->OMSetRenderTargets(1, &target_view, nullptr);
        g_render_device.context->ClearRenderTargetView(target_view, grey);
    }

    std::vector<u32> draw_red_square();

    // The target's pixels as 0xAABBGGRR words.
    std::vector<u32> read_back() {
        ID3D11Device* device = g_render_device.device;
        D3D11_TEXTURE2D_DESC desc;
        target->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        std::vector<u32> pixels;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging))) return pixels;
        g_render_device.context->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (SUCCEEDED(g_render_device.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            for (int y = 0; y < kSize; y++)
                for (int x = 0; x < kSize; x++) pixels.push_back(((const u32*)((const u8*)mapped.pData + y * mapped.RowPitch))[x]);
            g_render_device.context->Unmap(staging, 0);
        }
        staging->Release();
        return pixels;
    }
};

// A draw list of quads, each with its own colour and clip rectangle.
struct Quad {
    // Corners in display coordinates; the clip rectangle is in the same coordinates.
    float x0, y0, x1, y1;
    ImU32 colour;
    ImVec4 clip;
};

// Appends four vertices, two triangles (0,1,2 and 0,2,3) and one command; indices are offset by
// the vertex count before the append and IdxOffset by the index count, so the second quad in a
// list gets indices 4..7 starting at offset 6.
static void add_quad(ImDrawList* list, const Quad& q, ImTextureID texture) {
    ImDrawCmd cmd;
    cmd.ClipRect = q.clip;
    cmd.TextureId = texture;
    cmd.IdxOffset = (unsigned)list->IdxBuffer.Size;
    cmd.ElemCount = 6;
    ImDrawIdx base = (ImDrawIdx)list->VtxBuffer.Size;
    const ImVec2 corners[4] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
    for (const ImVec2& c : corners) {
        ImDrawVert v;
        v.pos = c;
        // Every vertex samples the middle of the texture.
        v.uv = ImVec2(0.5f, 0.5f);
        v.col = q.colour;
        list->VtxBuffer.push_back(v);
    }
    const ImDrawIdx idx[6] = {0, 1, 2, 0, 2, 3};
    for (ImDrawIdx i : idx) list->IdxBuffer.push_back((ImDrawIdx)(base + i));
    list->CmdBuffer.push_back(cmd);
}

// The draw data only points at the vector's storage, so the lists must outlive it; the totals are
// summed here because the renderer sizes its buffers by them.
static ImDrawData make_draw_data(std::vector<ImDrawList*>& lists, ImVec2 pos, ImVec2 size) {
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = (int)lists.size();
    for (ImDrawList* l : lists) {
        data.TotalVtxCount += l->VtxBuffer.Size;
        data.TotalIdxCount += l->IdxBuffer.Size;
    }
    data.DisplayPos = pos;
    data.DisplaySize = size;
    data.FramebufferScale = ImVec2(1, 1);
    return data;
}

// IM_COL32 puts red in the low byte, and the RGBA8 target read as a little-endian word has the
// same layout.
static const u32 kRed = 0xFF0000FF;   // IM_COL32(255, 0, 0, 255) and the same bytes read back
// 0.25 * 255 rounds to 0x40 in each colour channel.
static const u32 kGrey = 0xFF404040;  // the clear colour 0.25

// Colour channels only: the blend state writes the target's alpha as src_a * (1 - src_a).
static bool near_pixel(u32 a, u32 b, int tolerance = 3) {
    // Shifts 0, 8 and 16 take red, green and blue; the alpha byte is never compared.
    for (int shift = 0; shift < 24; shift += 8)
        if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Draws a red square from (8, 8) to (24, 24) on the cleared target; returns the target's pixels.
std::vector<u32> RenderFixture::draw_red_square() {
    ImDrawList list(nullptr);
    // The clip rectangle covers the whole 64 x 64 display, so nothing is cut.
    add_quad(&list, Quad{8, 8, 24, 24, IM_COL32(255, 0, 0, 255), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
    std::vector<ImDrawList*> lists = {&list};
    ImDrawData data = make_draw_data(lists, ImVec2(0, 0), ImVec2(64, 64));
    clear();
    RenderDrawData(&data);
    return read_back();
}

// The swap chain holds a single 8-bit RGBA buffer, and the device keeps the window it was made for
// along with the main view.
TEST_F(RenderFixture, TheDeviceHasOneBufferOfEightBitColour) {
    DXGI_SWAP_CHAIN_DESC desc;
    ASSERT_HRESULT_SUCCEEDED(g_render_device.swap_chain->GetDesc(&desc));
    EXPECT_EQ(desc.BufferCount, 1u);
    EXPECT_EQ(desc.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(g_render_device.main_rtv, nullptr);
    EXPECT_EQ(g_render_device.window, window);
}

// Pixel (16, 16) lies inside the square from 8 to 24; (4, 4) and (30, 30) lie outside it.
TEST_F(RenderFixture, AQuadIsDrawnWhereTheProjectionPutsIt) {
    std::vector<u32> px = draw_red_square();
    ASSERT_EQ(px.size(), 64u * 64u);
    EXPECT_TRUE(near_pixel(px[16 * 64 + 16], kRed)) << std::hex << px[16 * 64 + 16];
    EXPECT_TRUE(near_pixel(px[4 * 64 + 4], kGrey));
    EXPECT_TRUE(near_pixel(px[30 * 64 + 30], kGrey));

    // The same quad seen from a display that starts at (8, 8) lands at the target's origin.
    ImDrawList list(nullptr);
    // The clip rectangle moves with the display origin, being in display coordinates; the square's
    // 8..24 becomes 0..16 on the target, so (2, 2) is red and (20, 20) grey.
    add_quad(&list, Quad{8, 8, 24, 24, IM_COL32(255, 0, 0, 255), ImVec4(8, 8, 72, 72)}, (ImTextureID)white);
    std::vector<ImDrawList*> lists = {&list};
    ImDrawData moved = make_draw_data(lists, ImVec2(8, 8), ImVec2(64, 64));
    clear();
    RenderDrawData(&moved);
    px = read_back();
    EXPECT_TRUE(near_pixel(px[2 * 64 + 2], kRed));
    EXPECT_TRUE(near_pixel(px[20 * 64 + 20], kGrey));
}

TEST_F(RenderFixture, TheClipRectangleCutsAndAlphaBlends) {
    ImDrawList list(nullptr);
    // Clipped to its left half.
    add_quad(&list, Quad{0, 0, 32, 32, IM_COL32(255, 0, 0, 255), ImVec4(0, 0, 16, 64)}, (ImTextureID)white);
    // Half-transparent white over the grey.
    add_quad(&list, Quad{40, 40, 60, 60, IM_COL32(255, 255, 255, 128), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
    std::vector<ImDrawList*> lists = {&list};
    ImDrawData data = make_draw_data(lists, ImVec2(0, 0), ImVec2(64, 64));
    clear();
    RenderDrawData(&data);
    std::vector<u32> px = read_back();
    // Under the clip's right edge at x = 16: (8, 8) is red and (24, 8), though inside the quad,
    // stays grey.
    EXPECT_TRUE(near_pixel(px[8 * 64 + 8], kRed));
    EXPECT_TRUE(near_pixel(px[8 * 64 + 24], kGrey));
    // 0.25 + (1 - 0.25) * 128/255 = 0.626: about 160.
    EXPECT_TRUE(near_pixel(px[50 * 64 + 50], 0xFFA0A0A0, 4)) << std::hex << px[50 * 64 + 50];
}

// Counts callback commands run by the renderer; reset before each draw.
static int g_callbacks;
static void count_callback(const ImDrawList*, const ImDrawCmd*) { g_callbacks++; }

// The second list's indices start again at 0 for its own vertices, so the renderer must add the
// first list's vertex and index counts to draw it in the right place.
TEST_F(RenderFixture, SecondListsAndCallbacksKeepTheirPlaceInTheBuffers) {
    ImDrawList first(nullptr), second(nullptr);
    add_quad(&first, Quad{0, 0, 16, 16, IM_COL32(255, 0, 0, 255), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
    // A callback command whose element count the renderer must step over.
    ImDrawCmd callback;
    callback.UserCallback = count_callback;
    // A callback command draws nothing; its element count is 0, so the index offset of later
    // commands does not move.
    callback.ElemCount = 0;
    first.CmdBuffer.push_back(callback);
    add_quad(&second, Quad{32, 32, 48, 48, IM_COL32(0, 255, 0, 255), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
    std::vector<ImDrawList*> lists = {&first, &second};
    ImDrawData data = make_draw_data(lists, ImVec2(0, 0), ImVec2(64, 64));
    g_callbacks = 0;
    clear();
    RenderDrawData(&data);
    EXPECT_EQ(g_callbacks, 1);
    std::vector<u32> px = read_back();
    EXPECT_TRUE(near_pixel(px[8 * 64 + 8], kRed));
    EXPECT_TRUE(near_pixel(px[40 * 64 + 40], 0xFF00FF00));
    // (24, 24) lies between the two quads and stays grey.
    EXPECT_TRUE(near_pixel(px[24 * 64 + 24], kGrey));
}

// The worked numbers: a buffer that is too small is made again for what is needed plus 5000
// vertices or 10000 indices, and a buffer that is big enough is kept.
TEST_F(RenderFixture, BuffersGrowWithHeadroomAndOnlyWhenNeeded) {
    ImDrawList list(nullptr);
    std::vector<ImDrawList*> lists = {&list};
    auto draw_quads = [&](int total) {
        // Quads pile up on the same list between calls, one command each, until it holds `total`
        // of them: 1500 quads are 6000 vertices and 9000 indices.
        while (list.CmdBuffer.Size < total)
            add_quad(&list, Quad{0, 0, 1, 1, IM_COL32(255, 0, 0, 255), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
        ImDrawData data = make_draw_data(lists, ImVec2(0, 0), ImVec2(64, 64));
        clear();
        RenderDrawData(&data);
    };
    draw_quads(1);  // 4 vertices, 6 indices
    // One quad is 4 + 5000 vertices and 6 + 10000 indices.
    EXPECT_EQ(g_renderer.vertex_capacity, 5004);
    EXPECT_EQ(g_renderer.index_capacity, 10006);
    ID3D11Buffer* ib = g_renderer.index_buffer;
    draw_quads(1500);  // 6000 vertices: a new buffer for 11000; 9000 indices still fit
    // 6000 vertices need more than 5004: 6000 + 5000 = 11000.
    EXPECT_EQ(g_renderer.vertex_capacity, 11000);
    EXPECT_EQ(g_renderer.index_capacity, 10006);
    // 9000 indices fit in 10006, so the index buffer is the same object.
    EXPECT_EQ(g_renderer.index_buffer, ib);
    ID3D11Buffer* vb = g_renderer.vertex_buffer;
    draw_quads(2000);  // 8000 vertices fit; 12000 indices: 22000
    EXPECT_EQ(g_renderer.vertex_buffer, vb);
    // 12000 indices need more than 10006: 12000 + 10000 = 22000.
    EXPECT_EQ(g_renderer.index_capacity, 22000);
}

// Each piece of context state is set to an uncommon value before the draw and must read back
// unchanged after it, so the renderer saves and restores everything it sets.
TEST_F(RenderFixture, TheContextStateComesBack) {
    ID3D11DeviceContext* ctx = g_render_device.context;
    D3D11_VIEWPORT viewports[2] = {{1, 2, 30, 40, 0.1f, 0.9f}, {5, 6, 7, 8, 0, 1}};
    ctx->RSSetViewports(2, viewports);
    D3D11_RECT scissor = {3, 4, 50, 60};
    ctx->RSSetScissorRects(1, &scissor);
    const float factor[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ctx->OMSetBlendState(nullptr, factor, 0x0F0F0F0F);
    ctx->OMSetDepthStencilState(nullptr, 7);
    ctx->PSSetShaderResources(0, 1, &white);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);

    ImDrawList list(nullptr);
    add_quad(&list, Quad{0, 0, 16, 16, IM_COL32(255, 0, 0, 255), ImVec4(0, 0, 64, 64)}, (ImTextureID)white);
    std::vector<ImDrawList*> lists = {&list};
    ImDrawData data = make_draw_data(lists, ImVec2(0, 0), ImVec2(64, 64));
    g_render_device.context->OMSetRenderTargets(1, &target_view, nullptr);
    RenderDrawData(&data);

    UINT count = 16;
    D3D11_VIEWPORT got[16];
    // The getters take capacities of 16 and report back how many viewports and scissor rectangles
    // are bound.
    ctx->RSGetViewports(&count, got);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(got[0].TopLeftX, 1.0f);
    EXPECT_EQ(got[1].Height, 8.0f);
    UINT rects = 16;
    D3D11_RECT got_rect[16];
    ctx->RSGetScissorRects(&rects, got_rect);
    ASSERT_EQ(rects, 1u);
    EXPECT_EQ(got_rect[0].right, 50);
    ID3D11BlendState* blend;
    float got_factor[4];
    UINT mask;
    ctx->OMGetBlendState(&blend, got_factor, &mask);
    // The state set before the draw was the null blend state, so there is no reference to release.
    EXPECT_EQ(blend, nullptr);
    EXPECT_EQ(got_factor[2], 0.3f);
    EXPECT_EQ(mask, 0x0F0F0F0Fu);
    ID3D11DepthStencilState* depth;
    UINT ref;
    ctx->OMGetDepthStencilState(&depth, &ref);
    EXPECT_EQ(ref, 7u);
    // The getters add a reference to the objects they return, so each non-null one is released.
    if (depth) depth->Release();
    ID3D11ShaderResourceView* srv = nullptr;
    ctx->PSGetShaderResources(0, 1, &srv);
    EXPECT_EQ(srv, white);
    if (srv) srv->Release();
    D3D11_PRIMITIVE_TOPOLOGY topology;
    ctx->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
}

// A shader that fails to build must leave no partial objects; with good bytecode it works again,
// and with no device it fails.
TEST_F(RenderFixture, BadBytecodeOrNoDeviceMakesNoObjects) {
    // 64 bytes that are not valid shader bytecode.
    static const u8 garbage[64] = {'D', 'X', 'B', 'C'};
    ShaderBytecode good = g_renderer.vertex_shader_code;
    g_renderer.vertex_shader_code = ShaderBytecode{garbage, sizeof(garbage)};
    EXPECT_FALSE(RenderCreateDeviceObjects());
    EXPECT_EQ(g_renderer.vertex_shader, nullptr);
    EXPECT_EQ(g_renderer.constant_buffer, nullptr);
    g_renderer.vertex_shader_code = good;
    EXPECT_TRUE(RenderCreateDeviceObjects());
    // After the device is gone there is nothing to make the objects on.
    RenderDestroyDevice();
    EXPECT_FALSE(RenderCreateDeviceObjects());
}

// Swap chain buffers cannot be resized while a view of them exists, so the main view is released,
// and the test first binds it so the release must also unbind it.
TEST_F(RenderFixture, ResizingAfterTheViewIsUnboundAndReleased) {
    // A frame leaves the main view bound, as the frame driver does.
    g_render_device.context->OMSetRenderTargets(1, &g_render_device.main_rtv, nullptr);
    RenderReleaseMainTargetView();
    EXPECT_EQ(g_render_device.main_rtv, nullptr);
    // The call goes through the seam, like the program's own resizing; buffer count 0 and
    // DXGI_FORMAT_UNKNOWN keep the current count and format.
    ASSERT_HRESULT_SUCCEEDED(g_render_seams.resize_buffers(g_render_device.swap_chain, 0, 300, 200,
                                                           DXGI_FORMAT_UNKNOWN, 0));
    ASSERT_HRESULT_SUCCEEDED(RenderCreateMainTargetView());
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(g_render_device.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&buffer));
    D3D11_TEXTURE2D_DESC desc;
    buffer->GetDesc(&desc);
    buffer->Release();
    EXPECT_EQ(desc.Width, 300u);
    EXPECT_EQ(desc.Height, 200u);
}

// Destroying the device must clear g_render_device, and creating it again must leave the renderer
// able to draw as it did.
TEST_F(RenderFixture, ADeviceMadeAgainDrawsAsBefore) {
    RenderDestroyDevice();
    EXPECT_EQ(g_render_device.device, nullptr);
    ASSERT_EQ(RenderCreateDevice(window), 0u);
    ASSERT_TRUE(RenderCreateDeviceObjects());
    // The offscreen objects belong to the old device: make them again on the new one.
    target_view->Release();
    target->Release();
    white->Release();
    target_view = nullptr;
    target = nullptr;
    white = nullptr;
    SetUpTargets();
    std::vector<u32> px = draw_red_square();
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(near_pixel(px[16 * 64 + 16], kRed)) << std::hex << px[16 * 64 + 16];
}

// Device creation through a stand-in that records each attempt and answers from a script.
struct CreateAttempt {
    // What each creation attempt asked for: the driver type and the number of feature levels.
    D3D_DRIVER_TYPE driver;
    UINT levels;
};
static std::vector<CreateAttempt> g_attempts;
// Attempt n gets answer n; S_OK goes on to create the real device.
static std::vector<HRESULT> g_answers;  // S_OK means: create the real device

// Attempts past the script's end get E_FAIL. On S_OK a hardware device is made whatever driver was
// asked for, so the rows can end on WARP too; the level count is 4 with 11_1 and 3 without it.
static HRESULT WINAPI scripted_create(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, HMODULE software, UINT flags,
                                      const D3D_FEATURE_LEVEL* levels, UINT count, UINT sdk, ID3D11Device** device,
                                      D3D_FEATURE_LEVEL* got, ID3D11DeviceContext** context) {
    HRESULT answer = g_attempts.size() < g_answers.size() ? g_answers[g_attempts.size()] : E_FAIL;
    g_attempts.push_back(CreateAttempt{driver, count});
    if (answer != S_OK) return answer;
    return D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_HARDWARE, software, flags, levels, count, sdk, device, got,
                             context);
}

// The order tried is hardware, then WARP, then reference; E_INVALIDARG retries the same driver
// with one level fewer. The seams are saved and restored so later tests get the real functions.
TEST(RenderCreateDevice, FallsBackThroughTheDriverTypes) {
    HWND window = make_window(200, 150);
    RenderSeams saved = g_render_seams;
    g_render_seams.create_device = scripted_create;
    struct {
        std::vector<HRESULT> answers;
        std::vector<CreateAttempt> attempts;
        bool created;
    } table[] = {
        // Hardware fails: WARP.
        {{E_FAIL, S_OK}, {{D3D_DRIVER_TYPE_HARDWARE, 4}, {D3D_DRIVER_TYPE_WARP, 4}}, true},
        // A runtime without 11_1: the same driver again without it.
        {{E_INVALIDARG, S_OK}, {{D3D_DRIVER_TYPE_HARDWARE, 4}, {D3D_DRIVER_TYPE_HARDWARE, 3}}, true},
        // Nothing works: the last result comes back.
        {{E_FAIL, E_FAIL, DXGI_ERROR_UNSUPPORTED},
         {{D3D_DRIVER_TYPE_HARDWARE, 4}, {D3D_DRIVER_TYPE_WARP, 4}, {D3D_DRIVER_TYPE_REFERENCE, 4}},
         false},
    };
    for (const auto& row : table) {
        g_attempts.clear();
        g_answers = row.answers;
        u64 result = RenderCreateDevice(window);
        ASSERT_EQ(g_attempts.size(), row.attempts.size());
        for (size_t i = 0; i < g_attempts.size(); i++) {
            EXPECT_EQ(g_attempts[i].driver, row.attempts[i].driver);
            EXPECT_EQ(g_attempts[i].levels, row.attempts[i].levels);
        }
        if (row.created) {
            EXPECT_EQ(result, 0u);
            EXPECT_NE(g_render_device.swap_chain, nullptr);
            // Each created row destroys the device so the next row starts with none.
            RenderDestroyDevice();
        } else {
            // On failure the last HRESULT sits in the high 32 bits and 1 in the low 32; the device
            // and swap chain stay null.
            EXPECT_EQ(result, ((u64)(u32)DXGI_ERROR_UNSUPPORTED << 32) | 1);
            EXPECT_EQ(g_render_device.device, nullptr);
            EXPECT_EQ(g_render_device.swap_chain, nullptr);
        }
    }
    g_render_seams = saved;
    DestroyWindow(window);
}

// The program's own end (the device's libraries are loaded here as in the program): a test that passed is not
// killed while the libraries tear down at exit.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    AppEndProcess(RUN_ALL_TESTS());
}
