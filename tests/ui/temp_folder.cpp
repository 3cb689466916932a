/*
 * Creates a test folder named from the process id and a per-process counter under the system
 * temporary folder, writes files into it through the UTF-8 file API, and deletes its plain files
 * and then the folder on destruction.
 */
#include "temp_folder.h"

#include <windows.h>

#include "foundation/utf8.h"

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = utf8_create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure, as does a failed call.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

TempFolder::TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static unsigned counter = 0;
    char name[MAX_PATH + 64];
    snprintf(name, sizeof(name), "%skstr_ui_%lu_%u\\", base, GetCurrentProcessId(), counter++);
    path_ = name;
    CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    // The folder and the files in it; files that are still open stay.
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path_ + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Subdirectories are skipped, so RemoveDirectoryA below fails while one remains.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((path_ + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(path_.c_str());
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
    std::string full = path_ + name;
    // The write's result is dropped, so the path comes back even when the write failed.
    WriteFileBytes(full, bytes);
    return full;
}
