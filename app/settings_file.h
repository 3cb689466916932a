#pragma once
// The INI file of the settings, read and written by the program through the wide file functions: the
// library's own file functions take the path as an ANSI one, and a settings folder whose path holds a
// character outside ASCII (an accented user name) would name no file.

// Reads the file into the library's settings and, through the settings handler, the program's. False when
// it cannot be read (a first run has none).
bool SettingsFileLoad(const char* path);
// Writes the library's and the program's settings to the file, replacing it whole. False (with a log
// line) when it cannot be written.
bool SettingsFileSave(const char* path);
