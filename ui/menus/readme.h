#pragma once
// The read-me file beside the executable, opened through the shell (Help menu, F1).

struct AppState;

// Opens "README.txt" in the executable's folder with the program the shell associates with it (Notepad when
// there is none); a message box says so when the file is not there or cannot be opened.
void OpenReadme(AppState* app);
