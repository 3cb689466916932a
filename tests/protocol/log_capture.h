#pragma once
// Collects the protocol's log lines for the duration of a test.
#include <string>
#include <vector>

#include "protocol/proto_log.h"

class LogCapture {
public:
    LogCapture() {
        lines().clear();
        ProtoSetLogSink([](const char* line) { lines().push_back(line); });
    }
    ~LogCapture() { ProtoSetLogSink(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
    // The only line logged, or a note of how many there were.
    static std::string single() {
        return lines().size() == 1 ? lines()[0] : "<" + std::to_string(lines().size()) + " lines>";
    }
};
