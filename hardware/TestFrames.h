// Test frames: ILDA files shown on a projector while its correction is adjusted, in two folders
// named "TestFrames": one beside the program (delivered, never changed here) and one in the
// application-data folder (the user's collection, which the test-frames dialog fills and
// empties). File operations only; any thread, used on the UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/LaserFrame.h"

class IFileCopier;

struct TestFrameEntry {
    std::wstring name;      // file name with extension
    bool inUserFolder = false;
};

// The "TestFrames" folders beside the program and in the application-data folder.
std::filesystem::path ProgramTestFramesFolder();
std::filesystem::path UserTestFramesFolder();

// The "*.ild" files of a folder by name (no folder), case-insensitive name order; empty when the
// folder is missing.
std::vector<std::wstring> TestFrameNames(const std::filesystem::path& folder);
// The delivered test frames, then the user's, each in name order.
std::vector<TestFrameEntry> ListTestFrames(const std::filesystem::path& programFolder, const std::filesystem::path& userFolder);

// The first frame of a plain ILDA file with the standard palette; throws the reader's error.
LaserFrame ReadTestFrame(const std::filesystem::path& path);

enum class AddTestFrameResult {
    Added,
    AlreadyThere,  // a file of that name is in the collection
    Cancelled,     // the user cancelled the copy
};
// Copies source into the collection folder (made when missing) under its own name, through
// copier (at once when none is given); a copy that fails or is cancelled leaves no file. Throws
// FileError with the system's text when the folder cannot be made or the copy fails.
AddTestFrameResult AddTestFrame(const std::filesystem::path& folder, const std::filesystem::path& source);
AddTestFrameResult AddTestFrame(const std::filesystem::path& folder, const std::filesystem::path& source, IFileCopier& copier);
// Deletes name (one plain file-name component) from the collection; false when it could not be.
bool RemoveTestFrame(const std::filesystem::path& folder, const std::wstring& name);
