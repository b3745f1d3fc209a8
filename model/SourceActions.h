// The undoable edits of an animation's frame source: the frame range, mode and repeat count of
// an ILDA source, and the settings and the text of a text source. Each changes the source under
// the element's render lock and redoes the element's strip. Settings are kept as copies made
// with Clone and written back with CopyFrom, so the source keeps its identity. Times in ms.
// UI thread only, never while playing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/Action.h"
#include "model/ActionSupport.h"
#include "model/IldaSource.h"

class CFrameSource;
class CTextSource;
class CTimedElement;
class ITextEditView;

class CChangeIldaSourceFrameAction : public CAction {
public:
    // newEnd: the element's end for the new range, or -1 when none was computed.
    CChangeIldaSourceFrameAction(bool isFirstFrame, CIldaSource* source, std::shared_ptr<CTimedElement> element,
                                 std::unique_ptr<CFrameSource> newSettings, int32_t newEnd);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    bool isFirstFrame;
    CIldaSource* source;  // the element's (not owned)
    std::unique_ptr<CFrameSource> oldSettings;
    std::unique_ptr<CFrameSource> newSettings;
    std::shared_ptr<CTimedElement> element;
    int32_t newEnd;
    int32_t oldEnd;

private:
    actions::EffectSettings m_effects;
};

class CChangeIldaSourceModeAction : public CAction {
public:
    CChangeIldaSourceModeAction(CIldaSource* source, std::shared_ptr<CTimedElement> element, AnimationMode newMode);
    void Do(bool quiet) override;
    // The source's settings as they were (range, file, mode, repeat) and its very morph.
    void Undo(bool quiet) override;

    CIldaSource* source;
    std::shared_ptr<CTimedElement> element;
    AnimationMode newMode;
    AnimationMode oldMode;
    std::unique_ptr<IldaMorph> savedMorph;  // the morph the source had before Do
    int32_t savedRepeat;
    std::unique_ptr<CFrameSource> oldSettings;
};

class CChangeIldaSourceRepeatAction : public CAction {
public:
    CChangeIldaSourceRepeatAction(CIldaSource* source, std::shared_ptr<CTimedElement> element, int32_t newRepeat,
                                  int32_t newEnd);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    CIldaSource* source;
    std::shared_ptr<CTimedElement> element;
    int32_t newRepeat;
    int32_t oldRepeat;
    int32_t newEnd;
    int32_t oldEnd;

private:
    void Apply(int32_t repeat, int32_t end, bool quiet, bool undo);
    actions::EffectSettings m_effects;
};

class CChangeTextSourceAction : public CAction {
public:
    // Applied when built, without selecting.
    CChangeTextSourceAction(CTextSource* source, std::unique_ptr<CFrameSource> newSettings,
                            std::shared_ptr<CTimedElement> element);
    void Do(bool quiet) override;
    void Undo(bool quiet) override;

    CTextSource* source;  // the element's (not owned)
    std::unique_ptr<CFrameSource> oldSettings;
    std::unique_ptr<CFrameSource> newSettings;
    std::shared_ptr<CTimedElement> element;

private:
    void Apply(const CFrameSource& settings);
};

class CChangeTextSourceTextAction : public CAction {
public:
    // Takes the text box's whole text; applied when built, without selecting.
    CChangeTextSourceTextAction(std::shared_ptr<CTimedElement> element, CTextSource* source, ITextEditView* textBox);
    void Do(bool quiet) override;
    // Also gives the keyboard focus back to the text box.
    void Undo(bool quiet) override;

    ITextEditView* textBox;  // not owned; may be null
    CTextSource* source;
    std::wstring enteredText;
    std::wstring previousText;
    std::shared_ptr<CTimedElement> element;

private:
    void Apply(const std::wstring& text);
};
