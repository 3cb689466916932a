#pragma once
// Heap strings owned by session records: every text member of a record is its own malloc'd copy,
// and null stands for empty.
#include "foundation/types.h"

// A malloc'd copy of text (null for null), or of its first n bytes with a terminator; null when
// the heap refuses.
char* SessionCopyString(const char* text);
char* SessionCopyStringN(const char* text, u64 n);
// Frees what *target holds and stores a fresh heap copy of text (null for null). The copy is made
// before the old string is freed, so text may point into *target.
void ReplaceString(char** target, const char* text);
// Copies at most capacity - 1 bytes of the first length bytes of text into out and terminates it;
// a cut never splits a UTF-8 character. Returns the bytes copied.
u64 SessionCopyTextCut(char* out, u64 capacity, const char* text, u64 length);
// The text after the last '\' of path; null when path is null or has no '\'.
const char* SessionFileNamePart(const char* path);
