#pragma once
// A built AppState with its settings, and a hook table that records what the session asks of the
// layers above it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/model/app_state.h"
#include "session/settings/settings.h"

struct RecordedEvent {
    u16 code;
    std::vector<u8> payload;
};

// Event 105 as the session sends it: "<process id> <reason>", or "not 105" for another event or a payload
// that is not one u32 and one string filling it.
std::string StartFailedText(const RecordedEvent& event);

struct HookRecorder {
    SessionHooks table;
    std::vector<std::string> calls;   // hook names, in call order
    std::vector<std::string> output;  // texts given to the Output window
    std::vector<RecordedEvent> events;
    std::vector<std::string> questions;
    MessageBoxAnswer yes_no_answer = kAnswerNo;
    MessageBoxAnswer save_answer = kAnswerCancel;
    std::vector<std::string> opened;    // "path:line:reason" of every open-at-line request
    SourceFile* open_result = nullptr;  // what opening at a line gives
    std::vector<std::string> loaded;    // paths handed to the source-file loader, in order
    bool loader_works = false;          // the loader takes a pool record (else it fails every path)
    std::vector<std::string> unloadable;  // paths the working loader fails
    std::string save_dialog_choice;     // the save dialog's choice; empty = cancelled
    std::string open_dialog_choice;     // the open dialog's choice; empty = cancelled
    u32 wake_count = 0;                     // wake_main_loop calls from any thread (counted atomically)
    u32 owner_thread = 0;                   // the thread whose calls are recorded in calls
    void (*on_wake)(void* user) = nullptr;  // also called for wake_main_loop
    void* wake_user = nullptr;
};

// Points app->hooks at the recorder's table.
void HookRecorderInstall(HookRecorder* recorder, AppState* app);
// How many times a hook was called.
size_t HookCallCount(const HookRecorder& recorder, const char* name);

// Takes a free source-file record and links it at the head of the open list as loading a file does;
// null when the pool is empty.
SourceFile* FakeLoadSourceFile(AppState* app, const char* path, const char* text);

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Takes a free source-file record and links it at the head of the open list as loading a file does.
    SourceFile* OpenFakeSourceFile(const char* path, const char* text);

    std::unique_ptr<AppState> app_holder = std::make_unique<AppState>();
    std::unique_ptr<Settings> settings_holder = std::make_unique<Settings>();
    AppState* app = app_holder.get();
    Settings* settings = settings_holder.get();
    HookRecorder hooks;
};
