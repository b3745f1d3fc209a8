// The project frame's decisions without windows: getting an opened project ready for its frame
// (conversion of an older project with its ".old" copy, the audio check), whether an ILDA file
// may leave the project and its removal, and the project length the play time shows. UI
// thread; the user is asked through IPrompts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CProject;
class IMediaDurationProbe;
class IPrompts;

// Offers the conversion of a project without id or of an older version (OK copies the project
// file to ".old", as the question promises, and gives the project a new id), then measures its
// audio again and asks whether to go on when it cannot be played (Yes: 600000 ms on the
// stopwatch). False when the user declined or cancelled the measuring: the project is not
// opened. Throws the copy's error.
bool PrepareProjectForOpen(CProject& project, IPrompts& prompts, IMediaDurationProbe& probe);

// Why the ILDA file of the project's cache named name cannot be removed (elements of the
// project play it or morph into it), or nothing when it can.
std::optional<std::wstring> IldaFileRemovalRefusal(const CProject& project, const std::wstring& name);
// Removes the file from the project's cache and marks the project modified; throws
// std::runtime_error with the refusal's text when elements use it.
void RemoveIldaFileFromProject(CProject& project, const std::wstring& name);

// The length the play time shows: the project's duration with audio, else the latest end of
// the last element of every layer (0 without elements).
int32_t ProjectDisplayDuration(const CProject& project);
