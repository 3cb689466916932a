/*
 * Hands the windows one static scratch buffer by pointer.
 */
#include "ui/common/scratch_text.h"

static char g_ScratchText[kScratchTextSize];

char* UiScratchText() { return g_ScratchText; }
