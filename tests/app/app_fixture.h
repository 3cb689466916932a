#pragma once
// A built AppState with its Settings and recording hooks, the shell's record pointing at them, the areas at
// their default places, and a Dear ImGui context without a window or device.
#include "app/app_shell.h"
#include "tests/app/imgui_test_context.h"
#include "tests/session/session_fixture.h"

class AppTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;
    HeadlessImGui* gui = nullptr;
};
