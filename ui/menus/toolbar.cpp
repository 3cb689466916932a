/*
 * DrawToolbar builds a narrow child window with one square button per toolbar entry. It takes each
 * button's label and enabled flag from ToolbarButtons for the session's target state, and sends a
 * click to ToolbarAct. ToolbarAct maps each button to a run action with a reason code of its own.
 * Step into and step over go through ToolbarStep, which picks between instruction stepping, line
 * stepping and a start. The loop index serves as the ToolbarButton value, so the order of the
 * buttons on screen follows the order of those constants.
 */
#include "ui/menus/toolbar.h"

#include "imgui.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/settings/settings.h"
#include "ui/menus/menu_items.h"
#include "ui/menus/run_actions.h"

// A step button: by instruction while the disassembly steps, by line while stopped, and without a
// target a start that stops at the entry point.
static void ToolbarStep(AppState* app, u32 by_instruction, u32 instruction_reason, u32 by_line, u32 line_reason,
                        u32 start_reason) {
    if (RunDisassemblyStepping(app))
        RunStep(app, by_instruction, instruction_reason);
    else
        RunStepOrStart(app, by_line, line_reason, start_reason);
}

void ToolbarAct(AppState* app, u32 button) {
    switch (button) {
    case kToolbarStartContinue:
        // One button does two things: a stopped target continues, and any other state asks
        // RunStartCurrent to start the current configuration.
        if (DebugIsStopped(app))
            DebugContinue(app, kRunContinueToolbar, 0);
        else
            RunStartCurrent(app, 0, kRunStartToolbar);
        break;
    case kToolbarBreak: RunBreak(app, kRunBreakToolbar); break;
    case kToolbarStop: RunStopDebugging(app); break;
    case kToolbarRestart: DebugRestart(app, kRunRestartToolbar); break;
    case kToolbarStepInto:
        ToolbarStep(app, kStepIntoInstruction, kRunStepIntoInstructionToolbar, kStepIntoLine, kRunStepIntoLineToolbar,
                    kRunStartStepIntoToolbar);
        break;
    case kToolbarStepOver:
        ToolbarStep(app, kStepOverInstruction, kRunStepOverInstructionToolbar, kStepOverLine, kRunStepOverLineToolbar,
                    kRunStartStepOverToolbar);
        break;
    // Step out has no instruction variant and no start fallback, so it always goes to RunStep with
    // kStepOut.
    case kToolbarStepOut: RunStep(app, kStepOut, kRunStepOutToolbar); break;
    default: break;
    }
}

// Only start/continue, break and stop get a colour; 0 tells DrawToolbar to skip pushing a text
// colour.
u32 ToolbarButtonColour(u32 button, i32 ui_style) {
    bool light = ui_style == kUiStyleLight;
    switch (button) {
    case kToolbarStartContinue: return light ? IM_COL32(54, 134, 50, 255) : IM_COL32(140, 210, 139, 255);
    case kToolbarBreak: return light ? IM_COL32(1, 78, 153, 255) : IM_COL32(121, 192, 255, 255);
    case kToolbarStop: return light ? IM_COL32(156, 37, 13, 255) : IM_COL32(242, 140, 119, 255);
    default: return 0;
    }
}

void DrawToolbar(AppState* app) {
    Settings* s = app->settings;
    // Falls back to the current font when there are no settings or no UI font is loaded.
    ImFont* font = s && s->ui_font.font ? s->ui_font.font : ImGui::GetFont();
    ImGui::PushFont(font);
    // h sets both the button side and the strip width (h + 2), so the toolbar scales with the
    // font's line height.
    float h = ImGui::GetTextLineHeightWithSpacing();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 4.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    // A height of 0 lets the strip fill the remaining height of the window.
    if (ImGui::BeginChild("##toolbar", ImVec2(h + 2.0f, 0.0f), false, flags)) {
        MenuItemState buttons[kToolbarButtonCount];
        ToolbarButtons(app, app->target_state, buttons);
        // A transparent button background leaves only the glyph visible.
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        for (u32 i = 0; i < kToolbarButtonCount; i++) {
            if (i == kToolbarStepInto) ImGui::Separator();
            // Without settings the dark style's colours are used.
            u32 colour = ToolbarButtonColour(i, s ? s->UiStyle : kUiStyleDark);
            if (colour) ImGui::PushStyleColor(ImGuiCol_Text, colour);
            ImGui::BeginDisabled(!buttons[i].enabled);
            // The index gives each button its own ID, even when two labels are equal.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Button(buttons[i].label, ImVec2(h, h))) ToolbarAct(app, i);
            ImGui::PopID();
            ImGui::EndDisabled();
            if (colour) ImGui::PopStyleColor();
        }
        ImGui::PopStyleColor();
    }
    // EndChild must run whether or not BeginChild returned true.
    ImGui::EndChild();
    // Keeps the view drawn next on the same line, to the right of the strip.
    ImGui::SameLine();
    // Pops all six style variables pushed before BeginChild; the count must match the pushes.
    ImGui::PopStyleVar(6);
    ImGui::PopFont();
}
