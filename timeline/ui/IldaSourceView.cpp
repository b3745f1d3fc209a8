/*
 * Shows and edits the frame range, repeat count and animation mode of an element's CIldaSource.
 * SetElement binds the source and fills the controls; the handlers do nothing until it has found
 * one. Range and repeat edits first ask the ildasource rules for the element's new end, then run
 * an action and push it to the project, while dropped files change the source directly. Frame
 * indices count from 0 in the model and from 1 in the boxes. m_updating keeps values set by code
 * from being taken for user edits.
 */
#include "timeline/ui/IldaSourceView.h"

#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <cmath>
#include <stdexcept>

#include "model/ActionSupport.h"
#include "model/IldaSource.h"
#include "model/Project.h"
#include "model/SourceActions.h"
#include "model/TimedElement.h"
#include "platform/Folders.h"
#include "timeline/IldaSourceRules.h"
#include "timeline/TimelineController.h"
#include "ui/CustomControls.h"
#include "ui/IldaControl.h"
#include "ui/WndDropTarget.h"

namespace {

constexpr int kInstructionsWidth = 325;

int FrameCountOf(const IldaFile* file) { return file ? static_cast<int>(file->frames.size()) : 0; }

// The preview shows frame index of file; an index the file does not have shows its first.
void ShowFrame(CIldaControl* preview, IldaFile* file, int32_t index)
{
    preview->SetIldaFile(file);
    // Without frames even the fallback index 0 below would be out of range, and that second throw
    // would not be caught.
    if (!file || file->frames.empty()) return;
    try {
        preview->SetFrame(index);
    } catch (const std::out_of_range&) {
        preview->SetFrame(0);
    }
}

}  // namespace

CIldaSourceView::CIldaSourceView(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(1000, 165), wxTAB_TRAVERSAL | wxCLIP_CHILDREN), m_prompts(prompts)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_startPreview = new CIldaControl(this, wxID_ANY, wxPoint(4, 4), wxSize(100, 100));
    m_endPreview = new CIldaControl(this, wxID_ANY, wxPoint(325, 4), wxSize(100, 100));

    const struct {
        int id;
        const wchar_t* text;
    } radios[] = {{ildasource::kFrameBasedRadio, L"Frame Based"},
                  {ildasource::kTimeBasedRadio, L"Time Based"},
                  {ildasource::kMorphRadio, L"Morph (Single)"},
                  {ildasource::kMultiMorphRadio, L"Morph (Multi)"}};
    // The first button opens the radio group and the next three join it by creation order, so no
    // other group may be started in between.
    for (int i = 0; i < 4; ++i) {
        m_radios[i] = new wxRadioButton(this, radios[i].id, radios[i].text, wxPoint(108, 4 + 26 * i), wxSize(-1, -1),
                                        i == 0 ? wxRB_GROUP : 0);
        m_radios[i]->Bind(wxEVT_RADIOBUTTON, &CIldaSourceView::OnModeRadio, this);
    }
    // The boxes right of the end preview, one row each; the instructions at the right.
    const wxSize box(150, 34);  // the toolkit's spin buttons need half of it
    new wxStaticText(this, kStartLabelId, L"Start Frame:", wxPoint(432, 10), wxSize(80, 18));
    m_start = new CNumUpDown(this, kStartBoxId, wxPoint(514, 4), box);
    m_endLabel = new wxStaticText(this, kEndLabelId, L"End Frame:", wxPoint(432, 46), wxSize(80, 18));
    m_end = new CNumUpDown(this, kEndBoxId, wxPoint(514, 40), box);
    new wxStaticText(this, wxID_ANY, L"Repeat:", wxPoint(432, 82), wxSize(80, 18));
    m_repeat = new CNumUpDown(this, kRepeatBoxId, wxPoint(514, 76), box);
    m_instructions = new wxStaticText(this, kInstructionsId, L"", wxPoint(670, 4), wxSize(kInstructionsWidth, 160),
                                      wxST_NO_AUTORESIZE);

    // The boxes tell their parent.
    Bind(EVT_NUMUPDOWN_CHANGED, &CIldaSourceView::OnStartBox, this, kStartBoxId);
    Bind(EVT_NUMUPDOWN_CHANGED, &CIldaSourceView::OnEndBox, this, kEndBoxId);
    Bind(EVT_NUMUPDOWN_CHANGED, &CIldaSourceView::OnRepeatBox, this, kRepeatBoxId);
    Bind(EVT_ILDA_BUTTON_DROPPED, &CIldaSourceView::OnDropped, this);
}

wxRadioButton* CIldaSourceView::Radio(int id) const
{
    for (wxRadioButton* r : m_radios)
        if (r->GetId() == id) return r;
    return nullptr;
}

// Null until a timeline is bound; the edit handlers take that as a reason to do nothing.
CProject* CIldaSourceView::Project() const { return m_timeline ? m_timeline->Project() : nullptr; }

void CIldaSourceView::SetBox(CNumUpDown* box, double value)
{
    // The earlier flag is put back rather than cleared, so a call made while an outer update is
    // running does not switch the handlers on too early.
    const bool wasUpdating = m_updating;
    m_updating = true;
    box->SetValue(value);
    m_updating = wasUpdating;
}

void CIldaSourceView::SetElement(TimelineController* timeline, CTimelinePanel* panel, const std::shared_ptr<CTimedElement>& element)
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_timeline = timeline;
    m_panel = panel;
    m_element = element;
    const auto* animation = dynamic_cast<const CAnimation*>(element.get());
    // The source is bound only while row 0, the source row, is selected and the frame source is an
    // ILDA one. The pointer is not owning: m_element keeps the element alive, but the pointer is
    // good only as long as the element keeps this frameSource. Null makes the handlers return
    // early.
    m_source = animation && animation->selectedIndex == 0 ? dynamic_cast<CIldaSource*>(animation->frameSource.get()) : nullptr;
    if (!m_source) {
        Hide();
        m_updating = wasUpdating;
        return;
    }
    Show();
    const AnimationMode mode = m_source->animationMode;
    const IldaMorph* morph = mode == AnimationMode::Morph ? m_source->morph.get() : nullptr;

    // At least 1, so that a source without a file still gives the valid range 1 to 1. With a
    // 40-frame file the boxes run from 1 to 40 and stand for indices 0 to 39.
    const int n = std::max(FrameCountOf(m_source->ildaFile), 1);
    m_start->SetRange(1, n, 1);
    m_end->SetRange(1, n, 1);
    m_start->SetValue(m_source->firstIldaFrame + 1);
    m_end->SetValue((morph ? morph->endFrameNumber : m_source->lastIldaFrame) + 1);

    // Only a Morph (Single) source has a morph for dropped files to go to.
    const ildasource::ModeView view = ildasource::ViewOf(mode);
    // wxWidgets deletes a window's previous drop target here, so a target left from an earlier
    // binding does not survive into a mode that takes no drops.
    m_startPreview->SetDropTarget(nullptr);
    if (view.takesDrops) {
        m_startPreview->AcceptIldaDrops();
        m_endPreview->AcceptIldaDrops();
    } else {
        m_endPreview->SetDropTarget(nullptr);
    }

    // An interim value while the range is swapped for that of the new mode. The source's own
    // repeat count is set further down, after the new range is in force.
    m_repeat->SetValue(1);
    if (wxRadioButton* radio = Radio(view.radioId)) radio->SetValue(true);
    m_repeat->SetRange(view.repeatRange.first, view.repeatRange.second, 1);
    if (morph) {
        // The end box counts the morph's file, which may have more frames than the source's.
        m_end->SetRange(1, std::max(FrameCountOf(morph->ildaFile), 1), 1);
        m_end->SetValue(morph->endFrameNumber + 1);
    }
    m_instructions->SetLabel(ildasource::Instructions(mode));
    m_instructions->Wrap(kInstructionsWidth);

    m_endPreview->Show();
    m_endLabel->Show();
    m_end->Show();
    m_repeat->Show();
    m_repeat->SetValue(m_source->repeatValue);

    ShowFrame(m_startPreview, m_source->ildaFile, m_source->firstIldaFrame);
    if (morph)
        ShowFrame(m_endPreview, morph->ildaFile, morph->endFrameNumber);
    else
        ShowFrame(m_endPreview, m_source->ildaFile, m_source->lastIldaFrame);
    m_updating = wasUpdating;
}

void CIldaSourceView::OnStartBox(wxCommandEvent&) { OnFrameBox(true); }

void CIldaSourceView::OnEndBox(wxCommandEvent&) { OnFrameBox(false); }

// The new index is tried on a clone, so the source stays as it was until the action runs and a
// refused edit has nothing to undo.
void CIldaSourceView::OnFrameBox(bool first)
{
    CProject* project = Project();
    if (m_updating || !project || !m_source || !m_element) return;
    CNumUpDown* box = first ? m_start : m_end;
    // Fractions are cut off, not rounded: 3.9 becomes 3, which is frame index 2.
    const int v = static_cast<int>(std::trunc(box->Value()));
    CIldaControl* preview = first ? m_startPreview : m_endPreview;
    if (preview->GetIldaFile()) {
        try {
            preview->SetFrame(v - 1);
        } catch (const std::out_of_range&) {
        }
    }
    auto copy = m_source->Clone();
    auto& range = static_cast<CIldaSource&>(*copy);
    (first ? range.firstIldaFrame : range.lastIldaFrame) = v - 1;
    // Compares the present source with the changed clone and gives either a refusal or the end the
    // element gets with the new range.
    const ildasource::EndResult end = ildasource::EndForRange(*m_source, range, *m_element, project->duration);
    if (end.refused) {
        // The old value must come from where SetElement took it: in Morph mode the end box shows
        // the morph's end frame, not the source's last frame. SetBox keeps the restored value from
        // being handled as another edit.
        const IldaMorph* morph = m_source->animationMode == AnimationMode::Morph ? m_source->morph.get() : nullptr;
        SetBox(box, (first ? m_source->firstIldaFrame : morph ? morph->endFrameNumber : m_source->lastIldaFrame) + 1);
        return;
    }
    // The clone moves into the action, so neither copy nor range may be used afterwards.
    auto action = std::make_unique<CChangeIldaSourceFrameAction>(first, m_source, m_element, std::move(copy), end.end);
    action->Do(true);
    project->PushAction(std::move(action));
}

void CIldaSourceView::OnRepeatBox(wxCommandEvent&)
{
    CProject* project = Project();
    if (m_updating || !project || !m_source || !m_element) return;
    // Truncated like the frame boxes, so 2.7 repeats count as 2. The rule check comes before any
    // change, and a refusal puts the source's present count back in the box.
    const int32_t r = static_cast<int32_t>(std::trunc(m_repeat->Value()));
    const ildasource::EndResult end = ildasource::EndForRepeat(*m_source, r, *m_element, project->duration);
    if (end.refused) {
        SetBox(m_repeat, m_source->repeatValue);
        return;
    }
    auto action = std::make_unique<CChangeIldaSourceRepeatAction>(m_source, m_element, r, end.end);
    action->Do(true);
    project->PushAction(std::move(action));
}

void CIldaSourceView::OnModeRadio(wxCommandEvent& event)
{
    CProject* project = Project();
    const auto mode = ildasource::ModeOfRadio(event.GetId());
    // The mode is empty for an id that belongs to no mode button. Choosing the mode already in use
    // stops here too, so it leaves no undo step.
    if (m_updating || !project || !m_source || !m_element || !mode || *mode == m_source->animationMode) return;
    auto action = std::make_unique<CChangeIldaSourceModeAction>(m_source, m_element, *mode);
    // With re-selection: the view is filled again for the new mode.
    action->Do(false);
    project->PushAction(std::move(action));
}

void CIldaSourceView::OnDropped(wxCommandEvent& event)
{
    CProject* project = Project();
    auto* preview = dynamic_cast<CIldaControl*>(event.GetEventObject());
    if (!project || !m_source || !m_element || !preview || (preview != m_startPreview && preview != m_endPreview)) return;
    // Only a Morph (Single) source takes files; its previews are the only drop targets.
    if (m_source->animationMode != AnimationMode::Morph || !m_source->morph) return;
    const IldaFile* file = preview->GetIldaFile();
    // The lookup goes by file name alone, so the address comparison below is needed to turn away
    // another file that merely has the same name.
    IldaCacheEntry* entry = file ? project->ildaCache.Find(GetFileName(file->path)) : nullptr;
    // Only a file of this project's cache can be played.
    if (!entry || &entry->file != file || entry->file.frames.empty()) return;
    const bool wasUpdating = m_updating;
    m_updating = true;
    const int count = static_cast<int>(entry->file.frames.size());
    {
        // The lock's block ends before the boxes are touched, so it covers just the exchange of
        // files and morph data.
        actions::RenderLock lock(*m_element);
        if (preview == m_startPreview) {
            m_source->SetIldaFile(*entry);
            // SetIldaFile has to come first, because the morph takes its start frame from the
            // source's ildaFile; Prepare then follows the new start frame. A file dropped on the
            // end preview goes to the morph alone.
            m_source->morph->SetStartFrame(m_source->ildaFile, 0);
            m_source->morph->Prepare();
        } else {
            m_source->morph->SetIldaFile(*entry);
        }
    }
    CNumUpDown* box = preview == m_startPreview ? m_start : m_end;
    // The box takes the range of the dropped file, for example 1 to 40 for 40 frames, and shows
    // its first frame. The updating flag keeps this from reaching OnFrameBox as an edit.
    box->SetRange(1, count, 1);
    box->SetValue(1);
    m_updating = wasUpdating;
    m_element->InvalidateThumbnail();
    // No action is pushed for a drop, so the project is marked as changed here.
    project->modified = true;
}
