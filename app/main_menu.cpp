// The main window's menu bar. The menus fill in as the debugger's commands arrive; today they show the
// menu names and the run commands' labels.
#include "app/app_frame.h"
#include "imgui.h"

float AppDrawMainMenuBar(AppShell* shell) {
    if (!ImGui::BeginMenuBar()) return 0.0f;
    if (ImGui::BeginMenu("Session")) {
        if (ImGui::MenuItem("Exit")) PostMessageW(shell->main_window, WM_CLOSE, 0, 0);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Source File")) {
        ImGui::MenuItem("Open Source Files...", "Ctrl+O", false, false);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Control")) {
        ImGui::MenuItem("\xee\x80\x89Start Debugging", "F5", false, false);
        ImGui::MenuItem("\xee\x80\x8b" "Stop Debugging", "Shift+F5", false, false);
        ImGui::MenuItem("\xee\x80\x85Step Over (Line)", "F10", false, false);
        ImGui::MenuItem("\xee\x80\x86Step Into (Line)", "F11", false, false);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Window")) {
        ImGui::MenuItem("Output", "Ctrl+L, O", false, false);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        ImGui::MenuItem("Read Me", "F1", false, false);
        ImGui::EndMenu();
    }
    ImGui::EndMenuBar();
    return 0.0f;
}
