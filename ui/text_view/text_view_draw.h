#pragma once
// Drawing the text view with Dear ImGui: the render of one frame with its keyboard, mouse, context
// menu and popups, the gutter's discs and arrows, scrolling and the owners' palette.
#include "imgui.h"
#include "session/views/text_view.h"

struct AppState;
struct Settings;

// The key of the disassembly view: its "lines" are 1-based row numbers.
constexpr u32 kTextViewDisassemblyKey = 0xFFFFFFFFu;

// Packed colours of the gutter (red in the lowest byte).
constexpr u32 kGutterRed = 0xFF0000FFu;
constexpr u32 kGutterWhite = 0xFFFFFFFFu;
constexpr u32 kGutterHalfWhite = 0x7FFFFFFFu;
constexpr u32 kGutterHalfRed = 0x7F0000FFu;
constexpr u32 kGutterFlashYellow = 0xFFB2FFFFu;
constexpr u32 kGutterFlashPink = 0xFFB2B9FFu;
constexpr u32 kGutterPendingMark = 0xFFCCDCDCu;
constexpr u32 kGutterSelectedFrameArrow = 0xFFCEE7CEu;
constexpr u32 kGutterStopArrow = 0xFF37D8FFu;  // also the run-to disc
constexpr u32 kGutterExceptionArrow = 0xFF37D7FFu;
constexpr u32 kGutterArrowOutline = 0xFF000000u;
// The arrow glyph of the icon font.
constexpr const char* kGutterArrowGlyph = "\xEE\x80\x82";  // U+E002

// The palette both owners pass: the settings' text colours, selection 0x80A06020, current line
// 0x40000000 focused and 0x40808080 not, edge 0x40A0A0A0.
TextViewPalette TextViewPaletteFromSettings(const Settings* settings);

// Draws the view in a child window of the current window and handles its input, context menu and
// popups. key: the path hash of a source file or kTextViewDisassemblyKey. The three booleans matter
// only in the disassembly. Requests are left in the view for the owner to read and clear.
void TextViewRender(TextView* view, AppState* app, u32 key, const char* child_id, const TextViewPalette* palette,
                    TextViewPopupRequests* requests, bool show_previous_next, bool show_address,
                    bool show_code_bytes, ImVec2 child_size, bool child_border);

// The inner disc's colour for a breakpoint that may be flashing: yellow while the timer is above 0.09 s,
// pink while it is at least 0.01 s, red otherwise.
u32 TextViewFlashColour(const TextView* view, u32 breakpoint_id);
// Runs the flash timer down by a frame's time; it stops at -1.0.
void TextViewAdvanceFlash(TextView* view, f32 delta_time);

// Inside the view's child window: the lines a page moves (TextViewPageMoveLines of the window's height).
i32 TextViewGetPageSize(const TextView* view);
// Inside the view's child window: the height of the visible content.
f32 TextViewVisibleHeight();
// Inside the view's child window: one frame of a running smooth scroll; it ends exactly on its target.
void TextViewAdvanceSmoothScroll(TextView* view, f32 delta_time);
