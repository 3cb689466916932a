/*
 * Builds the shared test fixture. SessionTest creates an AppState from default settings and then
 * installs a HookRecorder whose table of Record* functions takes the place of every hook the
 * session calls on the layers above it. Each recording function appends the hook's name to the
 * recorder's calls list. Some also keep their arguments (questions, output text, opened and loaded
 * paths, event payloads) or return answers the test set beforehand. The recorder is reached
 * through the table's user pointer, so HookRecorderInstall must run before any session call that
 * uses a hook. FakeLoadSourceFile takes records from the app's own source-file pool, so files can
 * be opened without reading them.
 */
#include "session_fixture.h"

#include <windows.h>

#include <string.h>

#include "foundation/fnv1a.h"
#include "session/model/session_ids.h"

// Every hook finds its recorder through the user pointer, which HookRecorderInstall puts first in
// the table. The cast holds only while app->hooks points at a HookRecorder's table.
static HookRecorder* Recorder(AppState* app) { return static_cast<HookRecorder*>(app->hooks->user); }

static void Note(AppState* app, const char* name) { Recorder(app)->calls.push_back(name); }

// The engine's notifier calls this on the debug thread: only calls on the test's own thread are
// recorded with the others.
static void RecordWake(AppState* app) {
    HookRecorder* recorder = Recorder(app);
    // The count is raised atomically because the debug thread calls this hook too. The calls
    // vector is touched only on the owner thread, on the next line.
    __atomic_fetch_add(&recorder->wake_count, 1u, __ATOMIC_RELAXED);
    if (GetCurrentThreadId() == recorder->owner_thread) Note(app, "wake_main_loop");
    // The callback runs on whichever thread woke the loop, so it may run on the debug thread.
    if (recorder->on_wake) recorder->on_wake(recorder->wake_user);
}
static void RecordRaise(AppState* app) { Note(app, "raise_main_window"); }
static void RecordRetitle(AppState* app) { Note(app, "retitle_main_window"); }
static void RecordQuit(AppState* app) { Note(app, "post_quit"); }
static void RecordFailure(AppState* app, const char* text) {
    Note(app, "show_failure");
    // The failure text goes into questions alongside the prompts, so a test reads every shown text
    // from one list.
    Recorder(app)->questions.push_back(text);
}
static MessageBoxAnswer RecordYesNo(AppState* app, const char* question) {
    Note(app, "ask_yes_no");
    Recorder(app)->questions.push_back(question);
    // This is the answer the test preset; it is kAnswerNo unless the test changed it.
    return Recorder(app)->yes_no_answer;
}
static MessageBoxAnswer RecordYesNoCancel(AppState* app, const char* question) {
    Note(app, "ask_yes_no_cancel");
    Recorder(app)->questions.push_back(question);
    // This is the answer the test preset; it is kAnswerCancel unless the test changed it.
    return Recorder(app)->save_answer;
}
static bool TakeChoice(const std::string& choice, char* out, u32 size) {
    // An empty choice stands for a cancelled dialog. A choice that cannot fit with its terminator
    // also reports a cancel rather than being cut. For example, with size 8 the 8-character
    // "abc.kstr" fails, while the 7-character "abc.kst" copies 8 bytes.
    if (choice.empty() || choice.size() >= size) return false;
    memcpy(out, choice.c_str(), choice.size() + 1);
    return true;
}
static bool RecordOpenDialog(AppState* app, const char* title, u8, const char* filter_name, const char* pattern,
                             char* out, u32 size) {
    Note(app, "show_open_file_dialog");
    // Recorded as "title|filter|pattern|size", with a null filter or pattern written as empty, so
    // a test can also check the buffer size the session offered.
    Recorder(app)->questions.push_back(std::string(title) + "|" + (filter_name ? filter_name : "") + "|" +
                                       (pattern ? pattern : "") + "|" + std::to_string(size));
    return TakeChoice(Recorder(app)->open_dialog_choice, out, size);
}
static bool RecordSaveDialog(AppState* app, char* out, u32 size) {
    Note(app, "show_save_session_dialog");
    return TakeChoice(Recorder(app)->save_dialog_choice, out, size);
}
static void RecordPrint(AppState* app, u8 time_stamp, const char* text) {
    Note(app, "output_print");
    // A nonzero stamp flag shows as a fixed "[stamp] " prefix instead of a time, so tests can
    // compare the text exactly.
    Recorder(app)->output.push_back(std::string(time_stamp ? "[stamp] " : "") + text);
}
static void RecordAppend(AppState* app, const char* text, u64 length) {
    Note(app, "output_append_raw");
    // The copy is bounded by length, so the text need not be terminated.
    Recorder(app)->output.push_back(std::string(text, length));
}
static void RecordClear(AppState* app) { Note(app, "output_clear"); }
static SourceFile* RecordOpenAtLine(AppState* app, const char* path, i32 line, u16 reason) {
    Note(app, "open_source_file_at_line");
    Recorder(app)->opened.push_back(std::string(path) + ":" + std::to_string(line) + ":" + std::to_string(reason));
    return Recorder(app)->open_result;
}
static SourceFile* RecordLoad(AppState* app, const char* path) {
    Note(app, "load_source_file");
    HookRecorder* recorder = Recorder(app);
    recorder->loaded.push_back(path);
    // By default loader_works is false, and every load fails after being recorded. Otherwise paths
    // in unloadable fail, and the rest get a pool record holding "text\n", which is still null
    // once the pool is empty.
    if (!recorder->loader_works) return nullptr;
    for (const std::string& refused : recorder->unloadable) {
        if (refused == path) return nullptr;
    }
    return FakeLoadSourceFile(app, path, "text\n");
}
static bool RecordDisassembly(AppState* app, u64) {
    Note(app, "update_function_disassembly");
    // Always reports that no disassembly was produced.
    return false;
}
static void RecordReevaluate(AppState* app) { Note(app, "memory_windows_reevaluate"); }
static void RecordRunEnded(AppState* app) { Note(app, "run_ended"); }
static void RecordWatchResult(AppState* app, WatchExpression*, const WatchResult*, WatchWindow*) {
    Note(app, "store_watch_result");
}
static void RecordEvent(AppState* app, u16 code, const void* payload, u32 size) {
    Note(app, "send_event");
    const u8* bytes = static_cast<const u8*>(payload);
    // Exactly size bytes of the payload are copied, so later checks see the bytes as sent.
    Recorder(app)->events.push_back(RecordedEvent{code, std::vector<u8>(bytes, bytes + size)});
}

std::string StartFailedText(const RecordedEvent& event) {
    const std::vector<u8>& p = event.payload;
    // At least 6 bytes are needed: a 4-byte process id and a 2-byte string length.
    if (event.code != kSessionEventStartFailed || p.size() < 6) return "not 105";
    // The id is assembled little-endian. The top byte is widened to u32 before the shift by 24,
    // keeping it out of int's sign bit. For example, bytes D2 04 00 00 give 1234.
    u32 process_id = static_cast<u32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<u32>(p[3]) << 24;
    size_t length = static_cast<size_t>(p[4] | p[5] << 8);
    // The string must fill the rest exactly. A length of 5 needs a payload of 11 bytes; anything
    // longer or shorter reads as "not 105".
    if (p.size() != 6 + length) return "not 105";
    return std::to_string(process_id) + " " + std::string(p.begin() + 6, p.end());
}

void HookRecorderInstall(HookRecorder* recorder, AppState* app) {
    // The initialiser is positional, so this order must match SessionHooks' member order, with the
    // recorder first as the user pointer.
    recorder->table = SessionHooks{
        recorder,          RecordWake,        RecordRaise,       RecordRetitle,         RecordQuit,
        RecordFailure,     RecordYesNo,       RecordYesNoCancel, RecordOpenDialog,      RecordSaveDialog,
        RecordPrint,       RecordAppend,      RecordClear,       RecordOpenAtLine,      RecordLoad,
        RecordDisassembly, RecordReevaluate,  RecordRunEnded,    RecordWatchResult, RecordEvent,
    };
    // Install runs from SetUp on the test's thread, which makes that thread the owner whose calls
    // are recorded by name.
    recorder->owner_thread = GetCurrentThreadId();
    // The table lives inside the recorder, so the recorder must outlive every hook call the app
    // makes. SessionTest keeps both as members of the same fixture.
    app->hooks = &recorder->table;
}

size_t HookCallCount(const HookRecorder& recorder, const char* name) {
    size_t count = 0;
    // Names are matched as exact strings against the recorded calls.
    for (const std::string& call : recorder.calls) count += call == name ? 1 : 0;
    return count;
}

void SessionTest::SetUp() {
    SettingsInitDefaults(settings, app);
    // An ASSERT in SetUp ends the test here if the app cannot be built.
    ASSERT_TRUE(AppStateInit(app, settings));
    // The recorder is installed after AppStateInit, so its table is what app->hooks holds when the
    // test body starts.
    HookRecorderInstall(&hooks, app);
}

void SessionTest::TearDown() {
    // Teardown runs in the reverse of SetUp's order.
    AppStateDestroy(app);
    SettingsFree(settings);
}

SourceFile* SessionTest::OpenFakeSourceFile(const char* path, const char* text) {
    return FakeLoadSourceFile(app, path, text);
}

SourceFile* FakeLoadSourceFile(AppState* app, const char* path, const char* text) {
    SourceFilePool* pool = &app->source_files;
    // Pops the head of the free list. When the list is empty, the pool is left untouched and null
    // is returned.
    SourceFile* file = pool->free_list;
    if (!file) return nullptr;
    pool->free_list = file->next;
    // At most kSourceFilePathSize-1 characters are copied, and the hash below is taken from the
    // stored copy.
    strncpy(file->path, path, kSourceFilePathSize - 1);
    file->path_hash = fnv1a_path(file->path, nullptr);
    file->id = SessionNewId();
    // The record owns a heap copy of the text.
    file->view.text = strdup(text);
    // The line count is set to 1 whatever the text holds; the texts passed in these tests are
    // single lines.
    file->view.line_count = 1;
    file->previous = nullptr;
    // Pushes onto the front of the doubly linked open list, so the newest file comes first.
    file->next = pool->open_list;
    if (pool->open_list) pool->open_list->previous = file;
    pool->open_list = file;
    return file;
}
