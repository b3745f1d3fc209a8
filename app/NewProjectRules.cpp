/*
 * Turns the dialog's raw input into a project in three stages joined by CreateNewProject.
 * CheckNewProject validates the input and condenses it into a NewProjectPlan, MakeProjectFolder
 * carries that plan out on disk, and BuildNewProject makes the CProject from it. The later stages
 * trust the plan and do not repeat the checks, so the order matters. The same probe serves the
 * first and last stage: it measures the media file once and is later told of the copy.
 */
#include "app/NewProjectRules.h"

#include <system_error>

#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/FileCopy.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/rules/NumUpDownModel.h"

namespace {

constexpr std::wstring_view kWhiteSpace = L" \t\n\v\f\r";
constexpr std::wstring_view kInvalidNameCharacters = L"\\/:*?\"<>";
constexpr wchar_t kInvalidName[] = L"Invalid Project Name";
constexpr wchar_t kInvalidAudio[] = L"Invalid Audio File";

NewProjectWarning DiskWarning(std::wstring text)
{
    return {std::move(text), LoadStringResource(str::ProductName)};
}

// The error_code overload makes a path that cannot be examined count as missing instead of
// throwing out of the checks.
bool Exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// The comparison by spelling comes first because it also works for a file that does not exist yet:
// "D:\Shows\.\a.ogg" and "D:\Shows\a.ogg" match. equivalent asks the file system, and an error
// there counts as different files.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    if (std::filesystem::absolute(a, ec).lexically_normal() == std::filesystem::absolute(b, ec).lexically_normal())
        return true;
    // Another spelling of the same file (a link): copying it onto itself would empty it.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::wstring TrimWhiteSpace(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    // Text of white space alone gives an empty string, which ProjectNameProblem then reports as a
    // missing name. Otherwise "  My Show " has first 2 and last 8, so 7 characters are kept.
    if (first == std::wstring_view::npos) return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return std::wstring(text.substr(first, last - first + 1));
}

std::optional<NewProjectWarning> ProjectNameProblem(std::wstring_view name)
{
    if (name.empty()) return NewProjectWarning{L"A project name must be specified.", kInvalidName};
    // "." and ".." would name the location or its parent instead of a new folder.
    if (name.find_first_of(kInvalidNameCharacters) != std::wstring_view::npos || name == L"." || name == L"..")
        return NewProjectWarning{L"The specified project name contains invalid characters.", kInvalidName};
    return std::nullopt;
}

// Uses the same limits as the dialog's box, so typed text cannot get past them: "120" gives 60,
// and empty text reads 0 and is raised to 1.
int32_t FrameRateFromText(std::wstring_view text)
{
    NumUpDownModel box;
    box.minimum = kMinFrameRate;
    box.maximum = kMaxFrameRate;
    return static_cast<int32_t>(box.ReadValue(text));
}

std::vector<std::wstring> SplitCommentLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find(L'\n', start);
        if (lf == std::wstring_view::npos) break;
        size_t end = lf;
        // The test against start keeps an empty line from looking at a character before its own
        // beginning. In "a\r\n\nb" the first break is at 2 and gives "a", the second at 3 gives an
        // empty line, and the rest is "b".
        if (end > start && text[end - 1] == L'\r') --end;
        lines.emplace_back(text.substr(start, end - start));
        start = lf + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::variant<NewProjectPlan, NewProjectWarning> CheckNewProject(const NewProjectInput& input, IMediaDurationProbe& probe)
{
    NewProjectPlan plan;
    plan.name = TrimWhiteSpace(input.nameText);
    if (auto problem = ProjectNameProblem(plan.name)) return *problem;

    const std::filesystem::path location = PathFromWide(input.location);
    // An empty location is refused here too, since Exists is false for it; otherwise the folder
    // would be made relative to the current directory.
    if (!Exists(location))
        return NewProjectWarning{L"The specified project location does not exist.", L"Invalid Project Path"};
    plan.folder = location / PathFromWide(plan.name);

    if (input.mediaPlayer) {
        const std::filesystem::path media = PathFromWide(input.mediaPath);
        if (!Exists(media)) return NewProjectWarning{L"The specified audio file does not exist.", kInvalidAudio};
        const std::optional<int32_t> duration = probe.Probe(media);
        // Must come before the general failure test, or a user who cancelled the measuring would
        // be told that the file cannot be played.
        if (!duration && probe.Cancelled()) return NewProjectWarning{};
        // A length of zero is refused like a failed measurement, so a plan with media has a
        // nonzero duration.
        if (!duration || *duration == 0) {
            const std::wstring why = probe.FailureText();
            return NewProjectWarning{L"Unable to play the specified audio file." + (why.empty() ? L"" : L"\r\n\r\n" + why), kInvalidAudio};
        }
        plan.media = media;
        plan.mediaDurationMs = *duration;
    }

    plan.filePath = plan.folder / PathFromWide(plan.name);
    plan.filePath.replace_extension("kvlp");
    plan.frameRate = FrameRateFromText(input.frameRateText);
    plan.comments = SplitCommentLines(input.commentsText);
    return plan;
}

std::optional<NewProjectWarning> MakeProjectFolder(const NewProjectPlan& plan, IFileCopier& copier)
{
    const std::filesystem::path ilda = plan.folder / "ILDA";
    bool madeFolder = false;
    bool madeIlda = false;
    try {
        // create_directories returns true only when it made something. The two flags record what
        // this call made, so that the cleanup spares folders that were there before.
        madeFolder = std::filesystem::create_directories(plan.folder);
        madeIlda = std::filesystem::create_directories(ilda);
    } catch (const std::exception& error) {
        std::error_code ignored;
        // Only the project folder can need removing here: if making "ILDA" threw, madeIlda is
        // still false.
        if (madeFolder) std::filesystem::remove(plan.folder, ignored);
        return DiskWarning(L"Unable to create the project directory.\r\n" + Utf8ToWide(error.what()));
    }
    // An existing project folder without "ILDA" is accepted, because then madeIlda is true.
    if (!madeFolder && !madeIlda) return DiskWarning(L"Unable to create the project directory.  It may already exist.");

    if (!plan.media) return std::nullopt;
    const std::filesystem::path target = plan.folder / plan.media->filename();
    if (SameFile(*plan.media, target)) return std::nullopt;
    // Holds the outcome instead of returning at once, so that a cancel and a failure share the
    // cleanup below.
    std::optional<NewProjectWarning> stopped;
    try {
        // A cancel is the user's: nothing to tell.
        if (!copier.Copy(*plan.media, target)) stopped = NewProjectWarning{};
    } catch (const std::exception& error) {
        stopped = DiskWarning(L"Unable to copy the audio file to the project directory.\r\n\r\n" + Utf8ToWide(error.what()));
    }
    if (stopped) {
        // Gone again, so that the next OK with the same name is not refused as existing; a
        // folder that was there before stays.
        std::error_code ignored;
        // remove deletes only empty directories, so "ILDA" has to go before the folder that
        // contains it.
        if (madeIlda) std::filesystem::remove(ilda, ignored);
        if (madeFolder) std::filesystem::remove(plan.folder, ignored);
    }
    return stopped;
}

std::unique_ptr<CProject> BuildNewProject(const NewProjectPlan& plan, IMediaDurationProbe& probe)
{
    auto project = std::make_unique<CProject>(plan.name, plan.frameRate, PathToWide(plan.filePath), PathToWide(plan.folder));
    for (const std::wstring& line : plan.comments) project->comments.push_back(line);
    if (!plan.media) {
        project->SetAudioFile(std::wstring(), probe);
        return project;
    }
    // Measured once, by the checks: the copy in the folder is the same file.
    const std::filesystem::path copy = plan.folder / plan.media->filename();
    // Mirrors the test in MakeProjectFolder: when the media file already lay in the project
    // folder, nothing was copied and there is nothing to report.
    if (!SameFile(*plan.media, copy)) probe.Copied(*plan.media, copy);
    // Stores the bare file name; the settings dialog joins it with the project's folder again.
    project->audioFile = PathToWide(plan.media->filename());
    project->duration = plan.mediaDurationMs;
    project->hasAudio = plan.mediaDurationMs != 0;
    return project;
}

std::variant<std::unique_ptr<CProject>, NewProjectWarning> CreateNewProject(const NewProjectInput& input,
                                                                            IMediaDurationProbe& probe, IFileCopier& copier)
{
    auto checked = CheckNewProject(input, probe);
    if (auto* warning = std::get_if<NewProjectWarning>(&checked)) return std::move(*warning);
    // Refers into checked, which must therefore stay alive and unmoved until the project is built.
    const NewProjectPlan& plan = std::get<NewProjectPlan>(checked);
    if (auto warning = MakeProjectFolder(plan, copier)) return std::move(*warning);
    return BuildNewProject(plan, probe);
}
