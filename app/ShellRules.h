// Small toolkit-free rules of the main window and the start-up: the folder check of the
// configured ILDA folder, the Video Output list, merging ILDA files and the profile's place.
// Pure functions or plain file work; UI thread (merging reads and writes files).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/LaserFrame.h"

enum class FolderState {
    Directory,  // an existing folder
    Missing,    // no folder there (nothing, or something that is not a folder)
    Unknown,    // its status cannot be read (permissions, I/O error)
};

FolderState CheckFolder(const std::wstring& path);

struct MonitorItem {
    int id;             // 40109 for "Monitor 1" ...
    std::wstring name;  // "Monitor 1" ...
    bool checked;       // the name equals the configured video display
};

inline constexpr int kMaxVideoMonitors = 5;

// "Monitor 1" to "Monitor n" (at most five) for n displays.
std::vector<MonitorItem> BuildMonitorItems(int displayCount, const std::wstring& videoDisplay);

// The video display after choosing a monitor: the chosen name, or empty when it was the one set.
std::wstring ToggleVideoDisplay(const std::wstring& videoDisplay, const std::wstring& chosen);

// The frames of every file, files in ascending order of their full paths (plain code-unit
// comparison), frames in file order. Throws the reader's error for a file that cannot be read.
std::vector<LaserFrame> ReadMergedIldaFrames(std::vector<std::wstring> paths);

// Writes the frames as one ILDA file (format 4: 3D true colour, nothing of a point is lost).
void WriteIldaFrames(const std::wstring& path, const std::vector<LaserFrame>& frames);

// The per-user profile file: $XDG_CONFIG_HOME (default ~/.config) + "/Ostrel Kamb/Korvantel.conf".
std::filesystem::path ProfileFilePath();

// The user's documents folder: $XDG_DOCUMENTS_DIR when set, else ~/Documents when it exists,
// else the home folder.
std::wstring DocumentsFolder();
