#pragma once
// The read-me file beside the executable, opened through the shell (Help menu, F1).

// Opens "README.txt" in the executable's folder with the program the shell associates with it; nothing
// when the executable's path cannot be read.
void OpenReadme();
