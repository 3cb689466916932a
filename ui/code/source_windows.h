#pragma once
// The source windows: one tab per open file in the source area, each with the file's text view, the
// checksum warning, the tab's tool-tip and menu, the breakpoint and run keys, and evaluation on hover
// through the quick watch.
#include <string>
#include <vector>

#include "imgui.h"
#include "session/views/source_file.h"
#include "ui/code/code_window_actions.h"

struct AppState;

// Seconds the mouse rests on a tab before the file's path shows.
constexpr f32 kSourceTabTooltipDelay = 0.5f;
// The longest hovered text that is evaluated.
constexpr size_t kHoverEvaluationMax = 510;
// Amber of the checksum warning.
inline const ImVec4 kChecksumWarningColour{1.0f, 0.757f, 0.027f, 1.0f};
constexpr const char* kChecksumWarningText = "Warning: source file on disk does not match checksum in symbol file";

// Draws every open file as a tab of a tab bar in the current window (the source area), every frame,
// with the text font pushed. Only the selected tab's file is drawn; it is the current source file.
void DrawSourceFileWindows(AppState* app);
// Called by a source view's render after its lines: shows, keeps or closes the hover tip of the quick
// watch's first entry, and releases its engine watch when the tip is gone.
void UpdateHoverEvaluation(AppState* app, f32 hover_tip_y);
// The system's file-open dialog (several files may be chosen); each chosen file opens or, when already
// open, is focused.
void ShowOpenSourceFilesDialog(AppState* app);
// Opens (or focuses, when already open) each path as the open-files dialog does; a path that fails is
// skipped.
void OpenChosenSourceFiles(AppState* app, const std::vector<std::string>& paths);

// Which source-window key acts (F9, Ctrl+F9, Ctrl+F10, Ctrl+Shift+F10); none with Alt held, or with
// Shift without Ctrl.
CodeKeyAction SourceKeyActionFor(bool f9, bool f10, bool ctrl, bool shift, bool alt);

// The hover tip stays while the mouse is within [x - 16 x font size - 32, x + 1.4 w) and
// [y - 1.7 h, y + 2.7 h) of the tip at (x, y) of size (w, h).
bool HoverTipKeepsMouse(ImVec2 mouse, ImVec2 tip_position, ImVec2 tip_size, f32 font_size);
