/*
 * Formats and checks the "path:line:reason" records of source-open requests.
 */
#include "opened_source.h"

std::string OpenedAt(const char* path, u32 line, u16 reason) {
    return std::string(path) + ":" + std::to_string(line) + ":" + std::to_string(reason);
}

bool OpenedFor(const std::string& opened, u16 reason) {
    std::string tail = ":" + std::to_string(reason);
    // Requires text before the tail, so ":7" alone never matches reason 7.
    return opened.size() > tail.size() && opened.compare(opened.size() - tail.size(), tail.size(), tail) == 0;
}
