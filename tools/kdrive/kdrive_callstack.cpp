// The call stack as the Call Stack window shows it: each frame's function cell, detailed (return
// type, parameters with their values, line), read from the snapshot the engine published at the stop
// by the window's own reader.
#include "engine/interface/run_interface.h"
#include "kdrive.h"
#include "ui/tool_windows/call_stack_window.h"

constexpr DWORD kKdriveSnapshotWaitMs = 5000;
constexpr u64 kKdriveFunctionTextSize = 8192;

static void run_callstack(KdriveContext& k, int argc, char**, const char*) {
    if (argc != 0) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    if (!kdrive_is_stopped(k)) {
        kdrive_error(kResultTargetRunning);
        return;
    }
    // The stop's snapshot follows its stop event closely; wait for it a little.
    DWORD start = GetTickCount();
    while (k.callstack.empty() && GetTickCount() - start < kKdriveSnapshotWaitMs) {
        WaitForSingleObject(k.notified, 20);
        kdrive_pump(k);
    }
    ValueRecordReader reader = ValueRecordReaderOn(k.callstack.data(), k.callstack.size());
    CallStackHeader header;
    if (!CallStackReadHeader(&reader, &header)) {
        kdrive_print("! no call stack");
        return;
    }
    static char parameters[kKdriveFunctionTextSize];
    static char function[kKdriveFunctionTextSize];
    for (u32 i = 0; i < header.frame_count && ValueRecordRemaining(&reader) > 0; i++) {
        TextBuilder parameter_text = TextBuilderOn(parameters, sizeof(parameters) - 1);
        CallStackFrame frame;
        CallStackReadFrame(&reader, &frame, true, &parameter_text);
        parameters[parameter_text.length] = 0;
        TextBuilder text = TextBuilderOn(function, sizeof(function) - 1);
        CallStackFunctionText(&frame, true, parameters, &text);
        function[text.length] = 0;
        kdrive_print("#%u %s", i, function);
    }
}
KDRIVE_COMMAND("callstack", run_callstack);
