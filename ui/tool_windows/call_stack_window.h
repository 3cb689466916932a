#pragma once
// The "Call Stack" window: the current thread's frames at the stop, from the engine's call-stack
// snapshot, with module, function (return type, parameters with their values, line) and addresses;
// selecting a frame moves the other windows to it. UI thread.
#include "session/model/app_state.h"
#include "session/settings/settings.h"
#include "ui/common/text_builder.h"
#include "ui/watch/value_record_reader.h"

// The snapshot's header: frame count and the thread's stack-overflow flag.
struct CallStackHeader {
    u32 frame_count;
    u8 overflow;
};

// One frame record; texts point into the snapshot (not NUL-terminated: use their lengths).
struct CallStackFrame {
    u8 collapsed;
    u8 nearest_symbol; // a frame in no procedure: `function` is its module and nearest symbol, shown as it is
    u32 hidden_count;  // collapsed records: the frames the placeholder stands for
    TextSpan module;
    u64 address;
    u64 offset;
    TextSpan function;
    u32 line;
    u32 parameter_count;
    TextSpan return_type;
};

// False for a snapshot shorter than 4 bytes or with no frame (the window stays empty).
bool CallStackReadHeader(ValueRecordReader* reader, CallStackHeader* out);
// Reads the next frame record. Fields past the snapshot's end read as zero or empty and nothing
// moves. The parameters are always read; with `detailed` their texts go to `parameters` (each
// starting with a line feed and three spaces, a comma after each but the last); it may be null.
void CallStackReadFrame(ValueRecordReader* reader, CallStackFrame* out, bool detailed, TextBuilder* parameters);
// The text of one parameter: its type and name ("<unknown-type>", "<unknown-param-name>" when
// empty) and its value by record kind; a kind without a value text shows "???", and an error-text
// record (a parameter with no place at the frame's instruction) its name and that text. The reader is
// left after the parameter's records.
void CallStackParameterText(ValueRecordReader* reader, TextSpan name, bool last, TextBuilder* out);
// The function cell of a frame: "ret name(" ... ") Ln 12" when detailed, "name()" otherwise;
// "kernel32!BaseThreadInitThunk+0x14" for a frame in no procedure; the placeholder's "Collapsed %d
// frames (possible stack-overflow)".
void CallStackFunctionText(const CallStackFrame* frame, bool detailed, const char* parameters, TextBuilder* out);
// Whether row `row` shows its parameters under a verbosity.
bool CallStackRowDetailed(u32 verbosity, i32 row);

void DrawCallStackWindow(CallStackWindowState* state, AppState* app);
