// The ILDA source view of an animation element: the animation mode, the range of frames played
// and the repeat count, with previews of the range's first and last frame. Box and mode edits
// are applied at once and recorded as one undo step each (a typed number once its entry ends:
// Return, leaving the box, or a command); an edit that would make a Frame
// Based element run into the next element or past the project's end is refused and the box
// shows the old value. In Morph (Single) mode ILDA files dropped onto the previews become the
// morph's start or end file (applied without an undo step). A child panel of the element
// configuration window, created hidden and bound on each selection of a source row. UI thread.
#pragma once

#include <memory>

#include <wx/panel.h>

class CIldaControl;
class CIldaSource;
class CNumUpDown;
class CProject;
class CTimedElement;
class CTimelinePanel;
class IShellPrompts;
class TimelineController;
class wxRadioButton;
class wxStaticText;

class CIldaSourceView final : public wxPanel {
public:
    static constexpr int kStartLabelId = 1017, kEndLabelId = 1016, kStartBoxId = 1118, kEndBoxId = 1119,
                         kRepeatBoxId = 1122, kInstructionsId = 1018;

    CIldaSourceView(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // Fills the view for the element's source row; hides it for no element or another row.
    void SetElement(TimelineController* timeline, CTimelinePanel* panel, const std::shared_ptr<CTimedElement>& element);

    wxRadioButton* Radio(int id) const;
    CNumUpDown* StartBox() const { return m_start; }
    CNumUpDown* EndBox() const { return m_end; }
    CNumUpDown* RepeatBox() const { return m_repeat; }
    wxStaticText* Instructions() const { return m_instructions; }
    CIldaControl* StartPreview() const { return m_startPreview; }
    CIldaControl* EndPreview() const { return m_endPreview; }

private:
    void OnStartBox(wxCommandEvent& event);
    void OnEndBox(wxCommandEvent& event);
    void OnFrameBox(bool first);
    void OnRepeatBox(wxCommandEvent& event);
    void OnModeRadio(wxCommandEvent& event);
    void OnDropped(wxCommandEvent& event);
    // Sets a box with the updating flag set.
    void SetBox(CNumUpDown* box, double value);
    CProject* Project() const;

    IShellPrompts& m_prompts;
    bool m_updating = false;
    TimelineController* m_timeline = nullptr;
    CTimelinePanel* m_panel = nullptr;
    std::shared_ptr<CTimedElement> m_element;
    CIldaSource* m_source = nullptr;  // the element's frame source (not owned)
    wxRadioButton* m_radios[4] = {};  // 1012 to 1015
    CNumUpDown* m_start = nullptr;
    CNumUpDown* m_end = nullptr;
    CNumUpDown* m_repeat = nullptr;
    wxStaticText* m_endLabel = nullptr;
    wxStaticText* m_instructions = nullptr;
    CIldaControl* m_startPreview = nullptr;
    CIldaControl* m_endPreview = nullptr;
};
