#pragma once
// The program's command handlers on a headless AppState whose hooks record what the session asks of the
// layers above (tests/session/session_fixture): requests go through the dispatcher as they would from
// the pipe, and replies are read back field by field.
#include <string>
#include <vector>

#include "../session/session_fixture.h"
#include "log_capture.h"
#include "protocol/command_handlers.h"
#include "protocol/proto_shell.h"
#include "protocol/proto_status.h"
#include "request_builder.h"
#include "session/settings/settings.h"

// A reply: its status, and a reader over the fields after it.
struct Reply {
    std::vector<u8> bytes;
    u8 exit_requested = 0;
    size_t at = 2;

    u16 status() const { return bytes.size() >= 2 ? static_cast<u16>(bytes[0] | bytes[1] << 8) : 0; }
    bool has(size_t n) const { return at + n <= bytes.size(); }
    u8 u8_();
    u16 u16_();
    u32 u32_();
    i32 i32_();
    u64 u64_();
    std::string str();
    // True when every field was read.
    bool done() const { return at == bytes.size(); }
};

// The shell's window as plain numbers.
struct FakeShell {
    bool foreground = true;
    WindowPlacement placement = {1, 2, 3, 4, 0};
    int raised = 0;
};

class HandlerTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Sends the request through the dispatcher with the program's handlers.
    Reply Send(const Request& request);
    // A folder of its own under the temporary folder, removed with what it holds at the end.
    std::string TempFolder();
    // Writes a text file into the temporary folder; its full path.
    std::string WriteFile(const char* name, const std::string& text);
    // The codes of the events sent so far, in order; and the u32 payload of the last with that code.
    std::vector<u16> EventCodes() const;
    u32 LastEventU32(u16 code) const;

    ProtoHandlerTable table = {};
    ProtoShell shell = {};
    LogCapture log;
    std::string temp_folder;
};

// The shell's entries read this one.
extern FakeShell g_FakeShell;
