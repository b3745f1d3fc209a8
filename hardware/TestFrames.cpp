/*
 * Lists, reads, adds and removes the ILDA files of the two test-frame folders. Listing goes
 * through TestFrameNames for each folder, and an entry's flag remembers which folder it came from.
 * Adding and removing work on whichever folder the caller passes, so keeping the delivered folder
 * unchanged is up to the caller.
 */
#include "hardware/TestFrames.h"

#include <algorithm>
#include <system_error>

#include "core/IldaFile.h"
#include "core/TtlDeviceType.h"
#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/FindFiles.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

fs::path ProgramTestFramesFolder() { return ProgramDirectory() / "TestFrames"; }

fs::path UserTestFramesFolder() { return AppDataDirectory() / "TestFrames"; }

std::vector<std::wstring> TestFrameNames(const fs::path& folder)
{
    std::vector<std::wstring> names;
    std::error_code ec;
    // A path whose type cannot be read counts as no regular file and is left out, since the error
    // code keeps the check from throwing.
    for (const fs::path& path : FindFilePaths(folder, L"*.ild"))
        if (fs::is_regular_file(path, ec)) names.push_back(PathToWide(path.filename()));
    std::stable_sort(names.begin(), names.end(),
                     [](const std::wstring& a, const std::wstring& b) { return CompareNamesNoCase(std::wstring_view(a), std::wstring_view(b)); });
    return names;
}

std::vector<TestFrameEntry> ListTestFrames(const fs::path& programFolder, const fs::path& userFolder)
{
    std::vector<TestFrameEntry> entries;
    // A name present in both folders is listed twice, told apart only by the flag.
    for (std::wstring& name : TestFrameNames(programFolder)) entries.push_back({std::move(name), false});
    for (std::wstring& name : TestFrameNames(userFolder)) entries.push_back({std::move(name), true});
    return entries;
}

LaserFrame ReadTestFrame(const fs::path& path)
{
    CIldaFileReader reader;
    reader.Open(path);
    LaserFrame frame = reader.ReadFrame();
    reader.Close();
    return frame;
}

AddTestFrameResult AddTestFrame(const fs::path& folder, const fs::path& source)
{
    DirectFileCopier copier;
    return AddTestFrame(folder, source, copier);
}

AddTestFrameResult AddTestFrame(const fs::path& folder, const fs::path& source, IFileCopier& copier)
{
    const fs::path target = folder / source.filename();
    std::error_code ec;
    // Checked before anything is created, so an existing file is not overwritten.
    if (fs::exists(target, ec)) return AddTestFrameResult::AlreadyThere;
    fs::create_directories(folder, ec);
    if (ec) throw FileError(FileError::Kind::Open, ec.message());
    return copier.Copy(source, target) ? AddTestFrameResult::Added : AddTestFrameResult::Cancelled;
}

bool RemoveTestFrame(const fs::path& folder, const std::wstring& name)
{
    // Refuses names with path parts, which could otherwise lead the deletion out of the folder.
    if (!IsPlainFileName(name)) return false;
    std::error_code ec;
    // fs::remove also returns false for a file that does not exist, so a missing file and a failed
    // deletion give the same answer.
    return fs::remove(folder / PathFromWide(name), ec) && !ec;
}
