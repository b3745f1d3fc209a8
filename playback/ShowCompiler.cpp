#include "playback/ShowCompiler.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/FormatTime.h"
#include "model/Project.h"
#include "model/ShowFile.h"
#include "model/ShowFrameData.h"
#include "model/TimedElement.h"
#include "platform/FileCopy.h"
#include "platform/FileIo.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "playback/ShowMap.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxFramePoints = 0xFFFF;  // a frame record's 16-bit point count
constexpr int64_t kCompressWeight = 6;      // progress steps of deflating one frame
constexpr wchar_t kShowExtension[] = L".kvls";
constexpr uint64_t kCopyStepBytes = uint64_t{1} << 18;  // progress steps of copying the audio file

// The temporary files of one compile and the paths they become. Whatever is not committed is
// removed, so a cancel or a failure leaves no partial file behind.
class PendingFiles {
public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    ~PendingFiles()
    {
        for (const auto& [temp, target] : m_files) {
            std::error_code ec;
            fs::remove(temp, ec);
        }
    }

    // A temporary path in the target's folder, renamed to target by Commit.
    fs::path Add(const fs::path& target)
    {
        fs::path temp = target.parent_path() / ("." + target.filename().string() + ".compiling-" + WideToUtf8(NewGuidString()));
        m_files.emplace_back(temp, target);
        return temp;
    }

    // Renames in the order added; a file renamed leaves the list.
    void Commit()
    {
        while (!m_files.empty()) {
            fs::rename(m_files.front().first, m_files.front().second);
            m_files.erase(m_files.begin());
        }
    }

private:
    std::vector<std::pair<fs::path, fs::path>> m_files;  // (temporary, target)
};

// Whether a and b hold the same bytes; false too when cancel was set meanwhile.
bool SameContent(const fs::path& a, const fs::path& b, const std::atomic<bool>& cancel)
{
    // Regular files only: a pipe would block and a device never end.
    try {
        InputFile first(a);
        InputFile second(b);
        if (first.Size() != second.Size()) return false;
        std::vector<uint8_t> bufferA(1 << 16);
        std::vector<uint8_t> bufferB(1 << 16);
        for (;;) {
            if (cancel.load()) return false;
            const size_t gotA = first.Read(bufferA.data(), bufferA.size());
            const size_t gotB = second.Read(bufferB.data(), bufferB.size());
            if (gotA != gotB) return false;
            if (gotA == 0) return true;
            if (!std::equal(bufferA.begin(), bufferA.begin() + static_cast<ptrdiff_t>(gotA), bufferB.begin())) return false;
        }
    } catch (const FileError&) {
        return false;
    }
}

// The audio file of the show: the name it stores, and the copy beside the show that it needs.
struct ShowAudio {
    std::wstring name;                 // empty: the show plays on the stopwatch
    std::optional<fs::path> copyFrom;  // the project's file, when it is to be copied to copyTo
    fs::path copyTo;
    uint64_t bytes = 0;                // copyFrom's size
};

// None when the project plays on the stopwatch; the project's file when the show lies in the
// project's folder; otherwise a copy of it beside the show (a file of that name already there
// must hold the same bytes). Nothing is written here. A cancel while the bytes are compared
// gives an empty plan: the caller looks at cancel next.
ShowAudio PlanShowAudio(const CProject& project, const fs::path& showFolder, const std::atomic<bool>& cancel)
{
    if (!project.hasAudio || project.audioFile.empty()) return {};
    std::wstring relative = project.audioFile;
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    const fs::path source = PathFromWide(project.folder) / PathFromWide(relative);
    const fs::path name = source.filename();
    const fs::path target = showFolder / name;
    std::error_code ec;
    if (fs::equivalent(source, target, ec)) return {PathToWide(name)};
    if (fs::exists(target, ec)) {
        if (SameContent(source, target, cancel)) return {PathToWide(name)};
        if (cancel.load()) return {};
        throw std::runtime_error("The show's folder already holds a different file named \"" + PathToUtf8(name) + "\".");
    }
    const uint64_t bytes = fs::file_size(source, ec);
    return {PathToWide(name), source, target, ec ? 0 : bytes};
}

std::string TooLargeMessage(const std::wstring& projector, int32_t timeMs, size_t points)
{
    return "The frame of projector \"" + WideToUtf8(projector) + "\" at " + WideToUtf8(FormatTime(timeMs, 0)) + " has " +
           std::to_string(points) + " points; a show stores at most 65535 points a frame.";
}

// The number of grid frames up to and including the duration. No frame lies at INT32_MAX,
// where index times saturate.
int64_t FrameCount(int32_t duration, const FrameGrid& grid)
{
    return grid.FrameAt(std::min(duration, INT32_MAX - 1)) + 1;
}

}  // namespace

std::wstring ShowFrameFileFor(const std::wstring& showPath)
{
    fs::path path = PathFromWide(showPath);
    path.replace_extension(".kvlf");
    return PathToWide(path);
}

std::wstring WithShowExtension(const std::wstring& path)
{
    if (path.size() >= 5 && AsciiLower(path.substr(path.size() - 5)) == kShowExtension) return path;
    return path + kShowExtension;
}

std::wstring SuggestedShowPath(const CProject& project)
{
    if (project.filePath.empty()) return {};
    std::filesystem::path path = PathFromWide(project.filePath);
    path.replace_extension(PathFromWide(kShowExtension));
    return PathToWide(path);
}

ShowCompileOutcome CompileProjectToShow(const CProject& project, const ShowCompileTarget& target,
                                        const ShowCompileProgress& progress, const std::atomic<bool>& cancel,
                                        const DmxFolders& folders)
{
    const FrameGrid grid = ShowFrameGrid(project.frameRate);
    const fs::path showPath = PathFromWide(target.showPath);
    const fs::path framePath = PathFromWide(target.frameFilePath);
    const fs::path folder = showPath.parent_path();
    // Only a show document is replaced: never the project, its audio or another file the user
    // named by mistake.
    if (AsciiLower(PathToWide(showPath.extension())) != kShowExtension) throw std::invalid_argument("A show is saved as a \".kvls\" file.");
    if (!framePath.has_filename() || framePath.parent_path() != folder || framePath == showPath)
        throw std::invalid_argument("The show frame file must be another file in the show's folder.");

    const std::vector<std::wstring> projectors = project.GetProjectorNames();
    std::vector<std::unique_ptr<CTtlDeviceConfiguration>> ttlDevices = project.GetTtlDeviceConfigurations();
    std::vector<CDmxDeviceConfiguration> dmxDevices = project.GetDmxDeviceConfigurations();
    // The counts the show will be loaded with: a definition the player could not find would
    // leave the show unplayable, so it stops the compile here.
    const std::vector<int32_t> channelCounts = ShowDmxChannelCounts(dmxDevices, folders);
    const int32_t duration = std::max(project.duration, 0);
    const int64_t frameCount = FrameCount(duration, grid);
    // Checked before the frames are sampled, so that a name taken by another file is told at once.
    const ShowAudio audio = PlanShowAudio(project, folder, cancel);
    if (cancel.load()) return ShowCompileOutcome::Cancelled;
    // Steps: one per sampled frame, then the copy of the audio file by its chunks, then deflating
    // the frame data, which takes about six times as long as the sampling, spread over its bytes;
    // the last step renames the files into place.
    const int64_t copySteps = audio.copyFrom ? static_cast<int64_t>(audio.bytes / kCopyStepBytes) + 1 : 0;
    const int64_t compressSteps = frameCount * kCompressWeight;
    const int64_t total = frameCount + copySteps + compressSteps + 1;
    int64_t reportedPercent = -1;
    const auto report = [&](int64_t done) {
        const int64_t percent = done * 100 / total;
        if (progress && percent != reportedPercent) {
            reportedPercent = percent;
            progress(done, total);
        }
    };

    CShowFrameFileWriter writer(project.frameRate, static_cast<int32_t>(projectors.size()),
                                static_cast<int32_t>(ttlDevices.size()), channelCounts);
    // A long show's frames run to gigabytes: they wait on disk, beside the show, not in memory.
    writer.SpoolFramesTo(PathToWide(folder / ("." + framePath.filename().string() + ".spool-" + WideToUtf8(NewGuidString()))));
    LaserFrame frame;
    EvalScratch scratch;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> lastTtl(ttlDevices.size(), 0);
    std::vector<std::vector<uint8_t>> lastDmx(dmxDevices.size());
    report(0);
    for (int64_t i = 0; i < frameCount; ++i) {
        if (cancel.load()) return ShowCompileOutcome::Cancelled;
        const int32_t t = ShowIndexTime(grid, i);
        // At more frames than milliseconds frames share a time: each time is sampled once.
        if (i > 0 && t == ShowIndexTime(grid, i - 1)) {
            report(i + 1);
            continue;
        }
        for (size_t p = 0; p < projectors.size(); ++p) {
            project.GetFrameInto(projectors[p], t, frame, scratch);
            if (frame.points.size() > kMaxFramePoints) throw ShowFrameTooLargeError(TooLargeMessage(projectors[p], t, frame.points.size()));
            writer.AddFrame(static_cast<int32_t>(p), i, frame);
        }
        // Devices hold their value until the next event: only changes are stored.
        for (size_t d = 0; d < ttlDevices.size(); ++d) {
            const int32_t value = project.GetTtlValueAt(ttlDevices[d]->instanceName, t);
            if (i == 0 || value != lastTtl[d]) writer.AddTtlEvent(static_cast<int32_t>(d), t, value);
            lastTtl[d] = value;
        }
        for (size_t d = 0; d < dmxDevices.size(); ++d) {
            project.GetDmxValuesInto(dmxDevices[d].instanceName, t, channelCounts[d], bytes);
            // A record holds exactly the definition's channels.
            bytes.resize(static_cast<size_t>(channelCounts[d]), 0);
            if (i == 0 || bytes != lastDmx[d]) writer.AddDmxEvent(static_cast<int32_t>(d), t, bytes);
            lastDmx[d].swap(bytes);
        }
        report(i + 1);
    }
    if (cancel.load()) return ShowCompileOutcome::Cancelled;

    PendingFiles pending;
    CShowFile show;
    show.id = NewGuidString();
    show.name = project.name.empty() ? PathToWide(showPath.stem()) : project.name;
    show.comments = project.comments;
    show.audioFile = audio.name;
    if (audio.copyFrom) {
        const fs::path temp = pending.Add(audio.copyTo);
        bool copied = false;
        try {
            copied = CopyFileInto(*audio.copyFrom, temp, [&](uint64_t done, uint64_t, bool) {
                const uint64_t step = std::min(done / kCopyStepBytes, static_cast<uint64_t>(copySteps));
                report(frameCount + static_cast<int64_t>(step));
                return !cancel.load();
            });
        } catch (const FileError& e) {
            throw std::runtime_error("Unable to copy the audio file \"" + PathToUtf8(*audio.copyFrom) + "\" beside the show: " + e.what());
        }
        if (!copied) return ShowCompileOutcome::Cancelled;
    }
    show.frameFile = PathToWide(framePath.filename());
    show.frameRate = project.frameRate;
    show.duration = duration;
    show.ProjectorNames = projectors;
    show.TtlDeviceConfigurations = std::move(ttlDevices);
    show.DmxDeviceConfigurations = std::move(dmxDevices);

    const bool saved = writer.Save(PathToWide(pending.Add(framePath)), [&](uint64_t done, uint64_t bytes) {
        report(frameCount + copySteps + static_cast<int64_t>(static_cast<double>(done) / static_cast<double>(std::max<uint64_t>(bytes, 1)) * static_cast<double>(compressSteps)));
        return !cancel.load();
    });
    if (!saved) return ShowCompileOutcome::Cancelled;
    SaveDocument(show, PathToWide(pending.Add(showPath)));
    if (cancel.load()) return ShowCompileOutcome::Cancelled;
    pending.Commit();
    // The show plays on the hardware its project is assigned to, so that the devices need not be
    // assigned again for every compiled show. The show is written whatever becomes of its map:
    // without one, opening it assigns the devices as for any show.
    try {
        std::vector<CTtlDeviceConfiguration> ttlKeys;
        for (const auto& device : show.TtlDeviceConfigurations) ttlKeys.push_back(*device);
        CopyShowMap(project.id, show.id, show.ProjectorNames, ttlKeys, show.DmxDeviceConfigurations);
    } catch (const std::exception& e) {
        LogWarning("The device assignments of the project were not given to the show " + WideToUtf8(target.showPath) + ": " + e.what());
    }
    report(total);
    return ShowCompileOutcome::Done;
}
