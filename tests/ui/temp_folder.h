#pragma once
// A fresh folder under the system's temporary folder for files a test writes; removed with the test.
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The folder's path with a trailing '\'.
    const std::string& path() const { return path_; }
    // Writes the bytes to the named file inside the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Writes bytes to a path, replacing the file; false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
