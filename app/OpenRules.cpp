/*
 * Decides whether a show or project file may be opened, and brings a show into the state its frame
 * expects. PrepareShowForOpen changes the show in place, in a fixed order: conversion with its
 * backup copy, id, check of the file names, then measuring the audio. The prompts and the duration
 * probe are passed in, and the question texts come from string resources. When it returns false
 * the show may already be partly changed, so the caller must drop it.
 */
#include "app/OpenRules.h"

#include <filesystem>
#include <system_error>

#include "model/MediaDurationProbe.h"
#include "model/ShowFile.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/rules/Prompts.h"

namespace fs = std::filesystem;

bool IsOlderVersion(const std::wstring& version) { return version < std::wstring(kConversionVersion); }

bool ProjectNeedsConversion(const std::wstring& id, const std::wstring& version) { return id.empty() || IsOlderVersion(version); }

std::wstring ProjectConversionQuestion() { return LoadStringResource(10421); }

std::wstring ShowConversionQuestion()
{
    return LoadStringResource(10516) + L"\r\n\r\n" + LoadStringResource(10455) + L"\r\n\r\n" + LoadStringResource(10423);
}

std::wstring ShowConversionCaption() { return LoadStringResource(10422); }

std::wstring MissingAudioQuestion(const std::wstring& why)
{
    std::wstring question = LoadStringResource(10458);
    // The reason goes between the finding and the question.
    const size_t gap = question.find(L"\r\n\r\n");
    // The insertion starts with its own blank line, so the old gap ends up behind the reason:
    // "A(gap)B" with the reason W becomes "A(gap)W(gap)B". A resource text without a blank line is
    // asked without the reason.
    if (!why.empty() && gap != std::wstring::npos) question.insert(gap, L"\r\n\r\n" + why);
    return question;
}

std::wstring OldCopyPath(const std::wstring& path)
{
    fs::path copy = PathFromWide(path);
    copy.replace_extension("old");
    return PathToWide(copy);
}

std::wstring OpenFailureText(const std::wstring& file, const std::exception& error)
{
    // Building a std::string from a null pointer is undefined, hence the test before the copy.
    const std::string what = error.what() ? error.what() : "";
    return LoadStringResource(str::UnableToLoadFile) + file + L"\r\n" + (what.empty() ? L"Unknown exception" : Utf8ToWide(what));
}

std::optional<size_t> RecentFileIndex(int menuId, int firstMenuId, size_t count)
{
    // Ruled out before the cast, which would turn a negative difference into a huge index. With
    // first id 100 and 4 entries, 103 gives index 3 and 104 gives nullopt.
    if (menuId < firstMenuId) return std::nullopt;
    const auto index = static_cast<size_t>(menuId - firstMenuId);
    if (index >= count) return std::nullopt;
    return index;
}

namespace {

// A name the show writes must stay inside its folder: one plain file name ('\' read as '/').
bool IsFolderFileName(std::wstring name)
{
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    return IsPlainFileName(name);
}

// File system errors land in ec and exceptions from building the path in the catch; both count as
// an absent file.
bool FrameFilePresent(const CShowFile& show)
{
    if (show.frameFile.empty() || !IsFolderFileName(show.frameFile)) return false;
    std::error_code ec;
    try {
        return fs::is_regular_file(PathFromWide(ShowFrameFilePath(show)), ec);
    } catch (const std::exception&) {
        return false;
    }
}

// The audio file in the show's folder, found in another letter case when written on Windows.
fs::path AudioPath(const CShowFile& show)
{
    std::wstring name = show.audioFile;
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    const fs::path folder = PathFromWide(show.folder);
    const fs::path exact = folder / PathFromWide(name);
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    const std::wstring wanted = AsciiLower(name);
    // An unreadable folder ends the search through ec. Without a match the exact path is returned
    // although nothing is there, so the probe is what reports the failure.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (AsciiLower(PathToWide(it->path().filename())) == wanted) return it->path();
    return exact;
}

}  // namespace

bool PrepareShowForOpen(CShowFile& show, IPrompts& prompts, IMediaDurationProbe& probe)
{
    const std::wstring caption = LoadStringResource(str::ProductName);
    if (IsOlderVersion(show.version)) {
        if (!prompts.AskQuestion(ShowConversionQuestion(), ShowConversionCaption())) return false;
        // The names are checked before anything is written: a converted show is saved.
        if (!FrameFilePresent(show) || (!show.audioFile.empty() && !IsFolderFileName(show.audioFile))) {
            prompts.ShowMessage(kShowMissingFiles, caption, MessageIcon::Information);
            return false;
        }
        // The frame file keeps its old bytes as ".old" too: a show named like its frame file
        // keeps its copy beside it under its full name, so that neither copy replaces the other.
        std::wstring showCopy = OldCopyPath(show.filePath);
        // With "a/b.x" as the show and "a/b.y" as its frame file, both copies would be "a/b.old";
        // the show's then becomes "a/b.x.old".
        if (PathFromWide(showCopy) == PathFromWide(OldCopyPath(ShowFrameFilePath(show)))) showCopy = show.filePath + L".old";
        // Must come before ConvertOldShow, while the file still has its old bytes. An earlier copy
        // is overwritten, and a failed copy throws, so that the conversion is not reached.
        fs::copy_file(PathFromWide(show.filePath), PathFromWide(showCopy), fs::copy_options::overwrite_existing);
        ConvertOldShow(show);
        show.version = Utf8ToWide(AppVersion);
    }
    if (show.id.empty()) show.id = NewGuidString();
    // Shows of a current version skipped the block above and get the check here.
    if (!FrameFilePresent(show) || (!show.audioFile.empty() && !IsFolderFileName(show.audioFile))) {
        prompts.ShowMessage(kShowMissingFiles, caption, MessageIcon::Information);
        return false;
    }
    if (!show.audioFile.empty()) {
        const std::optional<int32_t> duration = probe.Probe(AudioPath(show));
        // Cancelling the measurement gives up the opening without a question; a failed or zero
        // length asks instead.
        if (!duration && probe.Cancelled()) return false;
        if (!duration || *duration == 0) {
            if (!prompts.AskQuestion(MissingAudioQuestion(probe.FailureText()), caption)) return false;
            show.audioFile.clear();
        }
    }
    return true;
}
