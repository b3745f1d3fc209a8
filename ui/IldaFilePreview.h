// Showing a chosen ILDA file in a frame's viewer, as the browser and project frames do it: the
// first batch of frames at once, the rest from a loader thread while the viewer already animates.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class CIldaFileReader;
class CIldaLoader;
class CViewer;

// Stops loader, then shows the file at path in viewer; reader is the loader's until the loader
// is stopped again. A file that cannot be read empties the viewer and is reported through
// showError, as is a failure the loader meets later (then on the UI thread, the frames read so
// far staying). False when nothing could be shown.
bool PreviewIldaFile(const std::filesystem::path& path, CViewer& viewer, CIldaFileReader& reader, CIldaLoader& loader,
                     const std::function<void(const std::wstring&)>& showError);
