/*
 * Decides what may happen to a project when it is opened, when an ILDA file is to leave it, and
 * when its length is shown. Opening works in a fixed order: conversion, measuring the audio, then
 * the question about audio without a length; a refusal at any step returns false. Removal runs the
 * refusal check itself, so a caller may ask first for the text or just catch the exception.
 */
#include "app/ProjectRules.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/OpenRules.h"
#include "model/IldaMorph.h"
#include "model/IldaSource.h"
#include "model/MediaDurationProbe.h"
#include "model/Project.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/rules/Prompts.h"

namespace {

// Two names are the same when neither sorts before the other in the ILDA cache's own order, so the
// match follows the cache's treatment of case.
bool SameName(const std::wstring& a, const std::wstring& b) { return !IldaCache::NoCaseLess{}(a, b) && !IldaCache::NoCaseLess{}(b, a); }

// True when an animation plays the file or morphs into it. The file pointer or the name is enough
// for a match; with a null file, as when the cache has no such entry, the names alone decide.
bool UsesFile(const CTimedElement& element, const std::wstring& name, const IldaFile* file)
{
    const auto* animation = dynamic_cast<const CAnimation*>(&element);
    if (!animation) return false;
    const auto* source = dynamic_cast<const CIldaSource*>(animation->frameSource.get());
    if (!source) return false;
    if ((file && source->ildaFile == file) || SameName(source->ildaFileName, name)) return true;
    const IldaMorph* morph = source->morph.get();
    return morph && ((file && morph->ildaFile == file) || SameName(morph->ildaFileName, name));
}

}  // namespace

bool PrepareProjectForOpen(CProject& project, IPrompts& prompts, IMediaDurationProbe& probe)
{
    const std::wstring caption = LoadStringResource(str::ProductName);
    if (ProjectNeedsConversion(project.id, project.version)) {
        if (!prompts.AskQuestion(ProjectConversionQuestion(), caption)) return false;
        // The copy comes before the new id and the modified mark, so a copy that throws leaves the
        // project as it was. An earlier copy under the same name is overwritten.
        if (!project.filePath.empty())
            std::filesystem::copy_file(PathFromWide(project.filePath), PathFromWide(OldCopyPath(project.filePath)),
                                       std::filesystem::copy_options::overwrite_existing);
        project.id = NewGuidString();
        project.modified = true;
    }
    if (!project.audioFile.empty()) {
        // Measured again: the length written in the file may no longer be the media's.
        project.duration = 0;
        project.hasAudio = false;
    }
    project.SetAudioFile(project.audioFile, probe);
    // Tested before the duration, so that cancelling does not also bring up the missing audio
    // question.
    if (probe.Cancelled()) return false;
    if (!project.audioFile.empty() && project.duration == 0) {
        if (!prompts.AskQuestion(MissingAudioQuestion(probe.FailureText()), caption)) return false;
        project.duration = kProjectLengthWithoutAudio;
    }
    return true;
}

std::optional<std::wstring> IldaFileRemovalRefusal(const CProject& project, const std::wstring& name)
{
    const IldaCacheEntry* entry = project.ildaCache.Find(name);
    const IldaFile* file = entry ? &entry->file : nullptr;
    // Counts elements, not references: one that both plays the file and morphs into it adds 1.
    size_t users = 0;
    for (const auto& layer : project.layers)
        for (const auto& [start, element] : layer->elements)
            if (element && UsesFile(*element, name, file)) ++users;
    if (users == 0) return std::nullopt;
    return L"\"" + name + L"\" cannot be removed from the project: " + std::to_wstring(users) +
           (users == 1 ? L" element uses it." : L" elements use it.");
}

void RemoveIldaFileFromProject(CProject& project, const std::wstring& name)
{
    if (auto refusal = IldaFileRemovalRefusal(project, name)) throw std::runtime_error(WideToUtf8(*refusal));
    IldaCacheEntry* entry = project.ildaCache.Find(name);
    // A name the cache does not hold is no error, and the project is not marked modified for it.
    if (!entry) return;
    // What still counts comes from elements that only undo could bring back.
    entry->useCount = 0;
    project.ildaCache.Remove(name);
    project.modified = true;
}

int32_t ProjectDisplayDuration(const CProject& project)
{
    if (!project.audioFile.empty()) return project.duration;
    int32_t latest = 0;
    for (const auto& layer : project.layers) {
        if (layer->elements.empty()) continue;
        // Elements are ordered by start, so the last entry is the one that starts latest in its
        // layer. With layers whose last elements end at 4000 and 9000, the result is 9000.
        const auto& last = layer->elements.rbegin()->second;
        if (last) latest = std::max(latest, last->endTime);
    }
    return latest;
}
