// Scrolling the view: making the cursor visible and the short smooth scroll that centres a line.
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/common/frame_requests.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_measure.h"
#include "ui/text_view/text_view_model.h"

// Seconds a smooth scroll lasts; k = (t / 0.085)^3 = t^3 x 1628.3329.
constexpr f32 kSmoothScrollSeconds = 0.085f;
constexpr f32 kSmoothScrollCube = 1628.3329f;

f32 TextViewVisibleHeight() { return ImGui::GetWindowContentRegionMax().y + ImGui::GetScrollY(); }

static f32 VisibleWidth() { return ImGui::GetWindowContentRegionMax().x + ImGui::GetScrollX(); }

static void StartSmoothScroll(TextView* view, f32 target) {
    view->smooth_scroll_start = ImGui::GetScrollY();
    view->smooth_scroll_target = target;
    view->smooth_scroll_time_left = kSmoothScrollSeconds;
}

void TextViewEnsureCursorVisible(TextView* view, bool centred) {
    if (!view->rendering) {
        view->ensure_visible_pending = 1;
        view->ensure_visible_centred = centred ? 1 : 0;
        return;
    }
    if (view->line_count <= 0 || !(view->line_height > 0.0f)) return;
    const f32 line_height = view->line_height;
    const f32 scroll_y = ImGui::GetScrollY();
    const f32 visible_height = TextViewVisibleHeight();
    const i32 last = view->line_count - 1;
    i32 top = static_cast<i32>(ImFloor(scroll_y / line_height));
    top = top < 0 ? 0 : (top > last ? last : top);
    i32 bottom = top + static_cast<i32>(ImFloor(visible_height / line_height));
    bottom = bottom < 0 ? 0 : (bottom > last ? last : bottom);
    TextPosition cursor = TextViewGetCursor(view);
    const i32 line = cursor.line;
    const f32 x = view->text_start + TextViewTextDistance(view, cursor);

    const f32 centred_target = ImMax(0.0f, (static_cast<f32>(line) - static_cast<f32>(bottom - top) * 0.5f) * line_height);
    if (line <= top) {
        if (centred) StartSmoothScroll(view, centred_target);
        else ImGui::SetScrollY(ImMax(0.0f, static_cast<f32>(line - 1) * line_height));
    } else if (line >= bottom) {
        if (centred) StartSmoothScroll(view, centred_target);
        else ImGui::SetScrollY(ImMax(0.0f, static_cast<f32>(line + 2) * line_height - visible_height));
    }

    // Horizontally the text scrolls under the gutter, which stays on screen: the cursor counts as
    // hidden within 4 pixels of the gutter or of the right edge, and a cursor hidden on the left comes
    // back 4 pixels right of the gutter.
    const f32 scroll_x = ImGui::GetScrollX();
    const f32 visible_width = VisibleWidth();
    if (x < scroll_x + view->text_start + 4.0f) {
        ImGui::SetScrollX(ImMax(0.0f, x - view->text_start - 4.0f));
    } else if (x + view->character_width > scroll_x + visible_width - 4.0f) {
        ImGui::SetScrollX(ImMax(0.0f, x + view->character_width + 5.0f - visible_width));
    }
}

void TextViewAdvanceSmoothScroll(TextView* view, f32 delta_time) {
    f32 t = view->smooth_scroll_time_left;
    if (!(t > 0.0f)) return;
    UiRequestNextFrame();
    f32 k = t * t * t * kSmoothScrollCube;
    ImGui::SetScrollY((1.0f - k) * view->smooth_scroll_target + k * view->smooth_scroll_start);
    t -= delta_time;
    if (t <= 0.0f) {
        ImGui::SetScrollY(view->smooth_scroll_target);
        t = 0.0f;
    }
    view->smooth_scroll_time_left = t;
}
