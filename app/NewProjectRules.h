// What the New Project dialog does on OK, without windows: the name, location and media checks
// with their warnings, the frame rate read from the box's text, the comment lines, the project
// folder with its "ILDA" folder, the copy of the media file into it and the new project. Every
// check and every step on disk runs before the project is built, so a refused OK leaves no
// project and, after a failed or cancelled copy, no folder it made. UI thread (it may probe a
// media file and copy it, each through its interface).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class CProject;
class IFileCopier;
class IMediaDurationProbe;

// A warning box that leaves the dialog open; without text the user cancelled a step (the
// measuring or the copy of the media file) and nothing is shown.
struct NewProjectWarning {
    std::wstring text;
    std::wstring caption;
    bool operator==(const NewProjectWarning&) const = default;
};

// The dialog's fields as the user left them.
struct NewProjectInput {
    std::wstring nameText;
    std::wstring location;
    bool mediaPlayer = true;  // false: "System Clock"
    std::wstring mediaPath;
    std::wstring frameRateText;
    std::wstring commentsText;
};

// What the checks found: everything needed to make the folders and the project.
struct NewProjectPlan {
    std::wstring name;
    std::filesystem::path folder;    // location joined with the name
    std::filesystem::path filePath;  // folder / name with the extension "kvlp"
    std::optional<std::filesystem::path> media;  // none with "System Clock"
    int32_t mediaDurationMs = 0;                  // the media file's, as the checks measured it
    int32_t frameRate = 30;
    std::vector<std::wstring> comments;
};

inline constexpr int32_t kMinFrameRate = 1;
inline constexpr int32_t kMaxFrameRate = 60;
inline constexpr int32_t kDefaultFrameRate = 30;

// text without white space at both ends.
std::wstring TrimWhiteSpace(std::wstring_view text);
// The warning for a (trimmed) project name, none when it may be used.
std::optional<NewProjectWarning> ProjectNameProblem(std::wstring_view name);
// The number at the start of the box's text (none reads 0) kept within 1 ... 60 and cut to an
// integer.
int32_t FrameRateFromText(std::wstring_view text);
// The lines of the comments edit: every piece before a line break, and the rest after the last
// one when it is not empty. "\r\n" and a lone "\n" (the toolkit's own) both break lines.
std::vector<std::wstring> SplitCommentLines(std::wstring_view text);

// The checks of OK in their order, with the media file probed; the first failure's warning.
std::variant<NewProjectPlan, NewProjectWarning> CheckNewProject(const NewProjectInput& input, IMediaDurationProbe& probe);
// Makes the project folder and its "ILDA" folder and copies the media file into it through copier
// (replacing one of that name). A warning when both folders existed already, or when making or
// copying fails (with the system's reason), and one without text when the user cancelled the
// copy; folders made by this call are removed again after a failed or cancelled copy.
std::optional<NewProjectWarning> MakeProjectFolder(const NewProjectPlan& plan, IFileCopier& copier);
// The project of a plan whose folder is made: its comments and its audio file (the media file's
// name, with the length the checks measured: probe is only told of the copy), modified and
// current.
std::unique_ptr<CProject> BuildNewProject(const NewProjectPlan& plan, IMediaDurationProbe& probe);

// All of OK: checks, folders, copy, project; the warning of the first step that failed.
std::variant<std::unique_ptr<CProject>, NewProjectWarning> CreateNewProject(const NewProjectInput& input,
                                                                            IMediaDurationProbe& probe, IFileCopier& copier);
