// The toolkit-free decisions of opening a document: which files count as written by an older
// version, the questions and messages of opening, the ".old" copy of a converted file, the
// recent-file index, and the whole preparation of a show before its frame is made (conversion,
// missing files, missing audio). UI thread; the user is asked through IPrompts.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

class CShowFile;
class IMediaDurationProbe;
class IPrompts;

// Files written before this version are converted when opened.
inline constexpr wchar_t kConversionVersion[] = L"1.9.0.0";
inline constexpr wchar_t kShowMissingFiles[] = L"The show is missing files.";
// The length a project takes when its audio file cannot be played and the user goes on.
inline constexpr int32_t kProjectLengthWithoutAudio = 600000;

// True when version sorts before "1.9.0.0" as text (code unit by code unit, a prefix first):
// "1.10.0.0" and "" are older, "2.0.0.0" is not.
bool IsOlderVersion(const std::wstring& version);
// A project without an id, or of an older version, must be converted.
bool ProjectNeedsConversion(const std::wstring& id, const std::wstring& version);

std::wstring ProjectConversionQuestion();
std::wstring ShowConversionQuestion();
std::wstring ShowConversionCaption();
// Whether to go on without the audio file; why (the media player's reason) stands between the
// finding and the question when there is one.
std::wstring MissingAudioQuestion(const std::wstring& why = {});

// The path with its extension replaced by "old" ("a/b.kvls" -> "a/b.old"; "a/b" -> "a/b.old").
std::wstring OldCopyPath(const std::wstring& path);

// "Unable to load file:  " + file + "\r\n" + the error's text ("Unknown exception" without one).
std::wstring OpenFailureText(const std::wstring& file, const std::exception& error);

// The recent-file list's entry of a menu id, or nullopt outside the list.
std::optional<size_t> RecentFileIndex(int menuId, int firstMenuId, size_t count);

// A document whose kind has no frame in this program yet; the opener tells the user and keeps
// the frame it shows.
class FrameNotBuiltError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gets an opened show ready for its frame: offers the conversion of an older show (OK copies the
// show file to ".old" and converts it, see ConvertOldShow), gives a show without id a new one,
// checks that its frame file (and a named audio file) are files of its folder, and asks whether
// to go on when its audio cannot be played (Yes plays the show on the stopwatch). False when the
// user declined or cancelled the measuring of its audio, or files are missing (the message was
// shown): the show is not opened. Throws the copy's and the conversion's errors.
bool PrepareShowForOpen(CShowFile& show, IPrompts& prompts, IMediaDurationProbe& probe);
