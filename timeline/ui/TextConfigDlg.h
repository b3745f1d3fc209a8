// The text source window of an animation element: the place and size of the text (a scan-area
// positioner), the text, its font face and colour, and a toolbar of alignment and fit
// commands. Every change is applied to the element's text source at once and recorded as one
// undo step (each changed setting; the text when its entry ends: Return, leaving the box, or a
// command about to run); filling the window records nothing. A
// child panel of the element configuration window, created hidden and bound on each selection
// of a text source row. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

class CFrameSource;
class CProject;
class CScannerPositioner;
class CTextSource;
class CTimedElement;
class IShellPrompts;
class TimelineController;
class wxButton;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxTextCtrl;
class wxToolBar;

class CTextConfigDlg final : public wxPanel {
public:
    static constexpr int kPositionerId = 1154, kFontButtonId = 1156, kColorId = 1159, kTextId = 1161, kFontId = 1162;
    // The family list of the font chooser dialog.
    static constexpr int kFaceListId = 1163;

    CTextConfigDlg(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);
    ~CTextConfigDlg() override;

    // Binds the element (its frame source must be a text source) and fills the controls.
    void SetElement(TimelineController* timeline, const std::shared_ptr<CTimedElement>& element);
    // Applies an edited copy of the source as one undo step.
    void ApplyTextSourceChange(std::unique_ptr<CFrameSource> copy);

    // A toolbar command (alignment and fit, 40124-40134).
    void RunCommand(int id);
    // The font chooser's answer: the chosen family, or none when cancelled.
    void FontChosen(const std::wstring& face);

    CScannerPositioner* Positioner() const { return m_positioner; }
    wxTextCtrl* TextBox() const { return m_text; }
    wxTextCtrl* FontBox() const { return m_font; }
    wxButton* FontButton() const { return m_fontButton; }
    wxColourPickerCtrl* ColorButton() const { return m_color; }
    wxToolBar* ToolBar() const { return m_toolBar; }

private:
    class TextBoxView;

    void UpdateChecks();
    void OnText(wxCommandEvent& event);
    // The user ended the entry of the text: what was typed is applied, as one step.
    void EndTextEntry();
    void OnColor(wxColourPickerEvent& event);
    void OnFontButton(wxCommandEvent& event);
    void OnPositionerReleased(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    CProject* Project() const;

    IShellPrompts& m_prompts;
    bool m_updating = false;
    bool m_textTyped = false;  // the text box holds text typed since it was filled or applied
    TimelineController* m_timeline = nullptr;
    std::shared_ptr<CTimedElement> m_element;
    CTextSource* m_source = nullptr;  // the element's frame source (not owned)
    CScannerPositioner* m_positioner = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxTextCtrl* m_font = nullptr;
    wxButton* m_fontButton = nullptr;
    wxColourPickerCtrl* m_color = nullptr;
    wxToolBar* m_toolBar = nullptr;
    TextBoxView* m_textView = nullptr;  // outlives the window: undo steps keep it
};
