#pragma once
// What a window that runs on the frames' own time (a tool-tip's delay, a flash, a smooth scroll) asks of the
// main loop, which otherwise draws a frame only when something changed: the frame after this one.

// Asks for the next frame while an animation or a delay runs.
void UiRequestNextFrame();
// Whether a window asked for the next frame since the last call; clears the request.
bool UiTakeNextFrameRequest();
