/*
 * Gives each test its own folder under the system temporary folder and deletes it, with everything
 * inside, when the object goes out of scope. file builds a path inside the folder, and read
 * returns a file's whole content, or an empty string when it cannot be opened.
 */
#pragma once
// A fresh folder under the system's temporary folder for one test, removed with what it holds.
#include <windows.h>
#include <stdio.h>

#include <string>

struct TestFolder {
    std::string path;
    TestFolder() {
        char base[MAX_PATH];
        GetTempPathA(sizeof(base), base);
        char name[MAX_PATH];
        snprintf(name, sizeof(name), "%skestrune-app-%lu-%lu", base, GetCurrentProcessId(), GetTickCount());
        // The static counter is shared by all instances, so two folders made in the same process
        // and tick still get different names.
        static int counter;
        path = std::string(name) + "-" + std::to_string(counter++);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~TestFolder() { remove_tree(path); }
    std::string file(const char* name) const { return path + "\\" + name; }
    std::string read(const char* name) const {
        std::string text;
        FILE* f = fopen(file(name).c_str(), "rb");
        if (!f) return text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        fclose(f);
        return text;
    }
    static void remove_tree(const std::string& dir) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                // The listing includes the folder itself and its parent, and recursing into them
                // would leave the tree.
                if (name == "." || name == "..") continue;
                std::string full = dir + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full);
                else
                    DeleteFileA(full.c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
};
