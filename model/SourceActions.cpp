/*
 * Carries out and reverses edits to an element's ILDA or text source. The constructors record the
 * state to go back to before anything changes; a displaced morph and the effect settings are taken
 * later, during Do. Changes to the source and to the element's end happen inside a RenderLock
 * scope, and the thumbnail, selection and modified mark follow once that scope has closed. The
 * ILDA actions change nothing until Do runs, while the two text actions already apply themselves
 * in their constructors.
 */
#include "model/SourceActions.h"

#include "model/Project.h"
#include "model/TextEditView.h"
#include "model/TextSource.h"
#include "model/TimedElement.h"

using actions::RenderLock;

namespace {

// The last frame of the source's file, or its current last frame while it has no frames.
int32_t LastFileFrame(const CIldaSource& source)
{
    // Without this check an empty file would give index -1.
    if (!source.ildaFile || source.ildaFile->frames.empty()) return source.lastIldaFrame;
    // Indices count from 0, so a file of 30 frames gives 29.
    return static_cast<int32_t>(source.ildaFile->frames.size() - 1);
}

}  // namespace

// ---- CChangeIldaSourceFrameAction ----------------------------------------------------------

CChangeIldaSourceFrameAction::CChangeIldaSourceFrameAction(bool first, CIldaSource* s, std::shared_ptr<CTimedElement> e,
                                                           std::unique_ptr<CFrameSource> settings, int32_t end)
    : isFirstFrame(first), source(s), oldSettings(s ? s->Clone() : nullptr), newSettings(std::move(settings)),
      element(std::move(e)), newEnd(end), oldEnd(element ? element->endTime : 0)
{
}

void CChangeIldaSourceFrameAction::Do(bool quiet)
{
    if (!source || !element || !newSettings) return;
    {
        RenderLock lock(*element);
        // Copied first, because the morph below takes its frames from the range just written.
        source->CopyFrom(*newSettings);
        if (source->animationMode == AnimationMode::Morph && source->morph) {
            if (isFirstFrame)
                source->morph->SetStartFrame(source->ildaFile, source->firstIldaFrame);
            else
                source->morph->endFrameNumber = source->lastIldaFrame;
            // Comes after the start or end frame is set, so the morph is prepared with the new
            // value.
            source->morph->Prepare();
        } else if (source->animationMode == AnimationMode::FrameBased && source->repeatValue != 0 && newEnd >= 0 &&
                   newEnd != element->endTime) {
            // Only a FrameBased element's length follows its range; a range change without a
            // computed end leaves the end where it is.
            m_effects.Save(*element);
            // The effect settings are saved just before this, while the element still has its old
            // length. With an end of 4000 and newEnd 6000, Undo can then bring back both the 4000
            // and the effects that went with it.
            element->endTime = newEnd;
            actions::TellLengthChanged(*element);
        }
    }
    element->InvalidateThumbnail();
    if (!quiet) actions::Select(element, true);
    actions::MarkModified();
}

void CChangeIldaSourceFrameAction::Undo(bool)
{
    if (!source || !element || !oldSettings) return;
    {
        RenderLock lock(*element);
        source->CopyFrom(*oldSettings);
        if (source->morph) {
            // The morph's own frames as they were, also when they differed from the range.
            const auto* old = dynamic_cast<const CIldaSource*>(oldSettings.get());
            // Without a morph in the old copy, only the end of the range that this action edited
            // is taken again from the restored source.
            if (old && old->morph) {
                source->morph->SetStartFrame(source->ildaFile, old->morph->startFrameIndex);
                source->morph->endFrameNumber = old->morph->endFrameNumber;
            } else if (isFirstFrame) {
                source->morph->SetStartFrame(source->ildaFile, source->firstIldaFrame);
            } else {
                source->morph->endFrameNumber = source->lastIldaFrame;
            }
            source->morph->Prepare();
        }
        // Still equal when Do left the length alone, and then no length change is announced.
        if (element->endTime != oldEnd) {
            element->endTime = oldEnd;
            actions::TellLengthChanged(*element);
        }
        // Runs after the end is back, so the effects return to an element of their original
        // length.
        m_effects.Restore();
    }
    element->InvalidateThumbnail();
    actions::Select(element, true);
    actions::MarkModified();
}

// ---- CChangeIldaSourceModeAction -----------------------------------------------------------

CChangeIldaSourceModeAction::CChangeIldaSourceModeAction(CIldaSource* s, std::shared_ptr<CTimedElement> e, AnimationMode mode)
    : source(s), element(std::move(e)), newMode(mode), oldMode(s ? s->animationMode : mode),
      savedRepeat(s ? s->repeatValue : 0), oldSettings(s ? s->Clone() : nullptr)
{
}

void CChangeIldaSourceModeAction::Do(bool quiet)
{
    if (!source || !element) return;
    {
        RenderLock lock(*element);
        // The morph the source had is kept for the undo, whatever replaces it.
        const auto moveOut = [&] {
            // False means there was no morph, and savedMorph is left as it was.
            if (!source->morph) return false;
            savedMorph = std::move(source->morph);
            return true;
        };
        switch (newMode) {
        case AnimationMode::TimeBased:
        case AnimationMode::FrameBased:
            source->animationMode = newMode;
            // Leaving a morph opens the range up to the file's end: with 30 frames, a range of 5
            // to 12 becomes 5 to 29. A source that had no morph keeps its range.
            if (moveOut()) source->lastIldaFrame = LastFileFrame(*source);
            // FrameBased always starts from repeat 0. The other modes don't keep a 0: it becomes
            // 1, while a repeat of 3 stays 3.
            if (newMode == AnimationMode::FrameBased)
                source->repeatValue = 0;
            else if (source->repeatValue == 0)
                source->repeatValue = 1;
            break;
        case AnimationMode::Morph: {
            source->animationMode = newMode;
            // Built completely in a local before the source gets it, from the source's present
            // range.
            auto morph = std::make_unique<IldaMorph>();
            morph->SetStartFrame(source->ildaFile, source->firstIldaFrame);
            CProject* project = g_currentProject.load();
            // With no project open, or no cache entry under this file name, the morph has only
            // what SetStartFrame gave it.
            if (IldaCacheEntry* entry = project ? project->ildaCache.Find(source->ildaFileName) : nullptr)
                morph->SetIldaFile(*entry);
            morph->endFrameNumber = source->lastIldaFrame;
            morph->Prepare();
            // Must precede the assignment below, which would otherwise destroy the old morph and
            // leave Undo nothing to return.
            moveOut();
            source->morph = std::move(morph);
            if (source->repeatValue == 0) source->repeatValue = 1;
            break;
        }
        case AnimationMode::MultiMorph:
            source->animationMode = newMode;
            // The source is left without a morph in this mode, and its range stays as it is.
            moveOut();
            if (source->repeatValue == 0) source->repeatValue = 1;
            break;
        }
    }
    element->InvalidateThumbnail();
    if (!quiet) actions::Select(element, true);
    actions::MarkModified();
}

void CChangeIldaSourceModeAction::Undo(bool)
{
    if (!source || !element || !oldSettings) return;
    {
        RenderLock lock(*element);
        source->CopyFrom(*oldSettings);
        // Placed after CopyFrom so that the original object has the last word. If the source had
        // no morph, savedMorph is empty and this drops the one Do made. A later Do fills
        // savedMorph again.
        source->morph = std::move(savedMorph);
    }
    element->InvalidateThumbnail();
    actions::Select(element, true);
    actions::MarkModified();
}

// ---- CChangeIldaSourceRepeatAction ---------------------------------------------------------

CChangeIldaSourceRepeatAction::CChangeIldaSourceRepeatAction(CIldaSource* s, std::shared_ptr<CTimedElement> e,
                                                             int32_t repeat, int32_t end)
    : source(s), element(std::move(e)), newRepeat(repeat), oldRepeat(s ? s->repeatValue : 0), newEnd(end),
      oldEnd(element ? element->endTime : 0)
{
}

void CChangeIldaSourceRepeatAction::Do(bool quiet) { Apply(newRepeat, newEnd, quiet, false); }

void CChangeIldaSourceRepeatAction::Undo(bool quiet) { Apply(oldRepeat, oldEnd, quiet, true); }

// Shared by both directions, which differ in the values passed and in whether effects are saved or
// restored.
void CChangeIldaSourceRepeatAction::Apply(int32_t repeat, int32_t end, bool, bool undo)
{
    if (!source || !element) return;
    {
        RenderLock lock(*element);
        source->repeatValue = repeat;
        // A negative end means none was computed, so only the repeat count changes.
        if (source->animationMode == AnimationMode::FrameBased && end >= 0 && end != element->endTime) {
            // Saved on the way forward only; saving during an undo would overwrite the settings
            // that Restore is about to put back.
            if (!undo) m_effects.Save(*element);
            element->endTime = end;
            actions::TellLengthChanged(*element);
        }
        if (undo) m_effects.Restore();
    }
    element->InvalidateThumbnail();
    // Selected whatever quiet says: the repeat box and the element's outline both follow.
    actions::Select(element, true);
    actions::MarkModified();
}

// ---- text sources --------------------------------------------------------------------------

CChangeTextSourceAction::CChangeTextSourceAction(CTextSource* s, std::unique_ptr<CFrameSource> settings,
                                                 std::shared_ptr<CTimedElement> e)
    : source(s), oldSettings(s ? s->Clone() : nullptr), newSettings(std::move(settings)), element(std::move(e))
{
    // The initialisers have already cloned the source, so oldSettings holds the state before this
    // change. A following Do writes the same settings again.
    if (newSettings) Apply(*newSettings);
}

void CChangeTextSourceAction::Apply(const CFrameSource& settings)
{
    if (!source || !element) return;
    {
        RenderLock lock(*element);
        // CTextSource's CopyFrom renders the text itself, so no RenderText call is needed here.
        source->CopyFrom(settings);
    }
    element->InvalidateThumbnail();
    actions::MarkModified();
}

void CChangeTextSourceAction::Do(bool quiet)
{
    if (!newSettings) return;
    Apply(*newSettings);
    if (!quiet) actions::Select(element, true);
}

void CChangeTextSourceAction::Undo(bool)
{
    if (!oldSettings) return;
    Apply(*oldSettings);
    actions::Select(element, true);
}

CChangeTextSourceTextAction::CChangeTextSourceTextAction(std::shared_ptr<CTimedElement> e, CTextSource* s,
                                                         ITextEditView* box)
    : textBox(box), source(s), element(std::move(e))
{
    if (!source) return;
    // Read before Apply overwrites the source's text.
    previousText = source->text;
    // Without a text box the entered text equals the current one, and the action only renders it
    // again.
    enteredText = textBox ? textBox->GetText() : source->text;
    Apply(enteredText);
}

void CChangeTextSourceTextAction::Apply(const std::wstring& text)
{
    if (!source || !element) return;
    {
        RenderLock lock(*element);
        source->text = text;
        // Rebuilds the points or the scrolling strip from the new text, so it must follow the
        // assignment and stay under the lock.
        source->RenderText();
    }
    element->InvalidateThumbnail();
    actions::MarkModified();
}

void CChangeTextSourceTextAction::Do(bool quiet)
{
    // Uses the text captured at construction, so later typing in the box doesn't alter a redo.
    Apply(enteredText);
    if (!quiet) actions::Select(element, true);
}

void CChangeTextSourceTextAction::Undo(bool)
{
    // Only the source gets the previous text back; the box's content is not written here.
    Apply(previousText);
    if (textBox) textBox->SetFocus();
    actions::Select(element, true);
}
