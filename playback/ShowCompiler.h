// Compiles a project into a show: every projector, TTL device and DMX device of the project is
// sampled at the show's frame grid (frame i at FrameGrid(frameRate).TimeOf(i) ms, up to the
// project's duration) with the same project calls the project player makes at those times,
// and the result is written as a show frame file and a show document (".kvls") beside it.
// Runs on any one thread (a worker of the UI); the project must not change while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/DmxDeviceDef.h"

class CProject;

struct ShowCompileTarget {
    std::wstring showPath;       // the show document (".kvls")
    std::wstring frameFilePath;  // its show frame file, in the same folder
};

// The frame file that goes with a show document: its name with the extension ".kvlf".
std::wstring ShowFrameFileFor(const std::wstring& showPath);
// A path the user chose for a show, with ".kvls" appended unless it ends so already (in any
// letter case).
std::wstring WithShowExtension(const std::wstring& path);
// Where the save dialog for a project's show starts: beside the project file, with its name and
// ".kvls"; empty for a project never saved.
std::wstring SuggestedShowPath(const CProject& project);

// Told of the work done so far, in steps out of total; from the compiling thread.
using ShowCompileProgress = std::function<void(int64_t done, int64_t total)>;

enum class ShowCompileOutcome {
    Done,       // both files are written
    Cancelled,  // cancel was set; nothing was written
};

// A frame with more points than a show frame record holds; the text names the projector and
// the time.
class ShowFrameTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Samples the project and writes the frame file and the show document: each first to a
// temporary file in the target folder, both renamed into place only at the end (the document
// last), so that a cancel or a failure leaves neither a partial file nor a replaced old one.
// The show gets a new id, the project's name, comments, frame rate and duration, its projector
// names and TTL and DMX devices in the order of the frame file's sections, and the project's
// audio file when the project plays with audio (copied beside the show when the show is saved
// in another folder); its show map starts as the project's assignments of those projectors and
// devices (a map that cannot be written is logged: the show stands without it). Throws ShowFrameTooLargeError for a frame of more than 65535 points,
// "Unable to find the DMX device definition <id>." for a DMX device that a show could not be
// loaded with, std::invalid_argument for a show path without the ".kvls" extension or a frame
// file that is not another file of the show's folder, and the file errors of writing.
ShowCompileOutcome CompileProjectToShow(const CProject& project, const ShowCompileTarget& target,
                                        const ShowCompileProgress& progress, const std::atomic<bool>& cancel,
                                        const DmxFolders& folders = DmxFolders::Default());
