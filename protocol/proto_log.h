#pragma once
// The protocol's texts go to the application log, which the program's shell owns: it installs the sink.
// Without a sink the texts are dropped.

// Receives one formatted line, without its line feed.
typedef void (*ProtoLogSink)(const char* line);

// Installs the sink (null drops every text).
void ProtoSetLogSink(ProtoLogSink sink);
// Formats one line (at most 2047 bytes; a longer one is dropped, as the application log drops it) and
// hands it to the sink.
void ProtoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
