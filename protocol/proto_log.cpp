/*
 * Formats a protocol text into one line and hands it to the single installed sink, skipping the
 * formatting when no sink is set.
 */
#include "protocol/proto_log.h"

#include <stdarg.h>
#include <stdio.h>

static ProtoLogSink g_ProtoLogSink;

void ProtoSetLogSink(ProtoLogSink sink) { g_ProtoLogSink = sink; }

void ProtoLog(const char* format, ...) {
    if (!g_ProtoLogSink) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // An empty line, a format error or a cut-off line is dropped whole.
    if (length < 1 || length >= static_cast<int>(sizeof(line))) return;
    g_ProtoLogSink(line);
}
