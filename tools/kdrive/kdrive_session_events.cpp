// A session event as kdrive prints it: the events that clients of the events pipe would get, as text.
#include <string.h>

#include <string>

#include "kdrive.h"
#include "session/model/session_hooks.h"

// Turns a session event into one text line "event <code>" followed by its payload. Debug output
// holds a 2-byte little-endian length and then text, with line feeds written as \n and CRs
// dropped. A failed start holds a 4-byte process id, a 2-byte length and then text. A 4-byte
// payload prints as a number, and any other payload prints its size.
std::string kdrive_session_event_text(u16 code, const u8* payload, u32 size) {
    std::string text = "event " + std::to_string(code);
    if (code == kSessionEventDebugOutput && size >= 2) {
        u32 length = payload[0] | (payload[1] << 8);
        // The length is clamped to the bytes present: a size of 5 with a stated length of 10 reads
        // 3.
        if (length > size - 2) length = size - 2;
        text += ' ';
        for (u32 i = 0; i < length; i++) {
            char c = static_cast<char>(payload[2 + i]);
            if (c == '\n') text += "\\n";
            else if (c != '\r') text += c;
        }
    } else if (code == kSessionEventStartFailed && size >= 6) {
        u32 process_id = 0;
        memcpy(&process_id, payload, 4);
        u32 length = payload[4] | (payload[5] << 8);
        if (length > size - 6) length = size - 6;
        text += ' ' + std::to_string(process_id) + ' ';
        text.append(reinterpret_cast<const char*>(payload) + 6, length);
    } else if (size == 4) {
        u32 value = 0;
        memcpy(&value, payload, 4);
        text += ' ' + std::to_string(value);
    } else {
        text += " (" + std::to_string(size) + " bytes)";
    }
    return text;
}
