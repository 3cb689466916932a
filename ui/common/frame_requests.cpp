// The windows' requests for the next frame, gathered during a frame and taken by the main loop after it.
#include "ui/common/frame_requests.h"

static bool g_next_frame_requested;  // UI thread only

void UiRequestNextFrame() { g_next_frame_requested = true; }

bool UiTakeNextFrameRequest() {
    bool requested = g_next_frame_requested;
    g_next_frame_requested = false;
    return requested;
}
