/*
 * Reads an ILDA file's first batch of frames on the caller's thread and leaves the rest to the
 * loader, whose callbacks feed the same viewer. The loader has to stop before the reader is closed
 * or reopened, since both sides use that one reader. A failure in the first read ends in an empty
 * viewer and an error message.
 */
#include "ui/IldaFilePreview.h"

#include "core/IldaFile.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/Viewer.h"
#include "ui/rules/IldaLoader.h"

bool PreviewIldaFile(const std::filesystem::path& path, CViewer& viewer, CIldaFileReader& reader, CIldaLoader& loader,
                     const std::function<void(const std::wstring&)>& showError)
{
    const std::wstring shownName = GetFileName(PathToWide(path));
    loader.Stop();
    try {
        reader.Close();
        reader.Open(path);
        std::vector<LaserFrame> first = reader.ReadFrames();
        // Taken before the move below empties first. A full batch means more may follow, even if
        // the file holds exactly kBatchFrames frames; a shorter one was the last, so reader can be
        // closed at once.
        const bool more = first.size() == static_cast<size_t>(CIldaFileReader::kBatchFrames);
        viewer.SetFrames(std::move(first));
        if (more) {
            loader.Start(
                reader, [target = &viewer](std::vector<LaserFrame> frames) { target->QueueFrames(std::move(frames)); },
                [target = &viewer, showError, shownName](const std::string& reason) {
                    // Reported on the UI thread; a viewer gone by then takes the call with it.
                    target->CallAfter([showError, text = LoadStringResource(str::UnableToLoadFile) + shownName + L"\r\n" +
                                                         Utf8ToWide(reason)] { showError(text); });
                });
        } else {
            reader.Close();
        }
        return true;
    } catch (const std::exception& e) {
        reader.Close();
        viewer.SetFrames({});
        showError(LoadStringResource(str::UnableToLoadFile) + shownName + L"\r\n" + Utf8ToWide(e.what()));
        return false;
    }
}
