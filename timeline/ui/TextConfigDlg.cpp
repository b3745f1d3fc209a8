/*
 * Edits the text source of one animation element. SetElement binds the element and fills the
 * controls. Commands, colour, font and placement then follow one path: clone the source, change
 * and render the clone, and hand it to ApplyTextSourceChange, which pushes an undoable action.
 * Typed text goes another way: OnText merely sets a flag, and EndTextEntry pushes one action for
 * the whole entry. The handlers do nothing while no text source is bound, and those fired by
 * control changes also stop while m_updating is set.
 */
#include "timeline/ui/TextConfigDlg.h"

#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "model/Project.h"
#include "model/SourceActions.h"
#include "model/TextEditView.h"
#include "model/TextSource.h"
#include "model/TimedElement.h"
#include "platform/FontFamilies.h"
#include "resources/StringTable.h"
#include "timeline/TextSourceRules.h"
#include "timeline/TimelineController.h"
#include "ui/CustomControls.h"
#include "ui/ShellPrompts.h"
#include "ui/TypedEntry.h"

namespace {

constexpr int kPositionerSide = 150;
constexpr int kToolBarHeight = 28;

// 0x00BBGGRR and back.
wxColour WxColourOf(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Packs red into the low byte and blue into the third, so pure blue gives 0x00FF0000. Alpha is
// dropped.
uint32_t ColorOf(const wxColour& c)
{
    return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
}

// The command's 16 x 16 picture: lines placed as the alignment puts text, or the fit's letter.
wxBitmap CommandBitmap(int id)
{
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    // Position within the command range: 0 to 2 are the horizontal alignments, 3 to 5 the vertical
    // ones, and from 6 on the value picks a letter. A new command at the end needs another entry
    // in letters.
    const int k = id - textsource::kFirstCommand;
    if (k < 3) {
        const int widths[] = {12, 8, 12, 6};
        for (int line = 0; line < 4; ++line) {
            const int w = widths[line];
            // For the line of width 8 this gives x = 2 on the left, (16 - 8) / 2 = 4 in the centre
            // and 14 - 8 = 6 on the right, keeping a margin of 2.
            const int x = k == 0 ? 2 : k == 1 ? (16 - w) / 2 : 14 - w;
            dc.DrawLine(x, 3 + 3 * line, x + w, 3 + 3 * line);
        }
    } else if (k < 6) {
        const int y = k == 3 ? 2 : k == 4 ? 7 : 12;
        dc.DrawRectangle(0, 0, 16, 16);
        dc.DrawLine(3, y, 13, y);
        dc.DrawLine(3, y + 2, 13, y + 2);
    } else {
        static const wchar_t* letters[] = {L"B", L"W", L"H", L"<", L">"};
        dc.SetFont(wxFont(wxFontInfo(8).Bold()));
        dc.DrawText(letters[k - 6], 4, 1);
    }
    // The bitmap must be released from the memory DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The font chooser: the installed scalable families; starts on the given face.
class FontChooserDialog final : public wxDialog {
public:
    FontChooserDialog(wxWindow* parent, const std::wstring& startFace)
        : wxDialog(parent, wxID_ANY, L"Font", wxDefaultPosition, wxSize(300, 400), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_list = new wxListBox(this, CTextConfigDlg::kFaceListId);
        for (const std::wstring& family : ScalableFontFamilies()) m_list->Append(family);
        // Only a family that exists can be chosen: the list is all the dialog offers.
        m_list->SetStringSelection(startFace);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 5);
        sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
        SetSizer(sizer);
    }
    // Returns an empty string when nothing is selected, for instance when the start face is not in
    // the list. FontChosen treats that as no choice.
    std::wstring Chosen() const
    {
        const int at = m_list->GetSelection();
        return at == wxNOT_FOUND ? std::wstring() : m_list->GetString(static_cast<unsigned>(at)).ToStdWstring();
    }

private:
    wxListBox* m_list;
};

}  // namespace

// The text box as the text actions see it. Undo steps keep a pointer to it, so it stays alive
// after the window (detached from its control) for the rest of the process.
class CTextConfigDlg::TextBoxView final : public ITextEditView {
public:
    explicit TextBoxView(wxTextCtrl* box) : m_box(box) {}
    std::wstring GetText() const override { return m_box ? m_box->GetValue().ToStdWstring() : std::wstring(); }
    void SetFocus() override
    {
        if (m_box) m_box->SetFocus();
    }
    // After this GetText returns an empty string and SetFocus does nothing, so an action that
    // still holds the view cannot reach a destroyed control.
    void Detach() { m_box = nullptr; }

private:
    wxTextCtrl* m_box;
};


CTextConfigDlg::CTextConfigDlg(wxWindow* parent, IShellPrompts& prompts, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxCLIP_CHILDREN), m_prompts(prompts)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_positioner = new CScannerPositioner(this, kPositionerId, wxPoint(0, 0), wxSize(kPositionerSide, kPositionerSide));

    const int x = kPositionerSide + 5;
    int y = kToolBarHeight + 6;
    new wxStaticText(this, wxID_ANY, L"Text:", wxPoint(x, y + 4), wxSize(45, -1));
    m_text = new wxTextCtrl(this, kTextId, L"", wxPoint(x + 50, y), wxSize(300, -1));
    y += 32;
    new wxStaticText(this, wxID_ANY, L"Font:", wxPoint(x, y + 4), wxSize(45, -1));
    m_font = new wxTextCtrl(this, kFontId, L"", wxPoint(x + 50, y), wxSize(200, -1), wxTE_READONLY);
    m_fontButton = new wxButton(this, kFontButtonId, L"Font...", wxPoint(x + 255, y), wxSize(95, -1));
    y += 36;
    new wxStaticText(this, wxID_ANY, L"Color:", wxPoint(x, y + 4), wxSize(45, -1));
    m_color = new wxColourPickerCtrl(this, kColorId, *wxWHITE, wxPoint(x + 50, y), wxSize(60, -1));

    m_toolBar = new wxToolBar(this, wxID_ANY, wxPoint(x, 0), wxSize(400, kToolBarHeight), wxTB_FLAT | wxTB_HORIZONTAL);
    m_toolBar->SetToolBitmapSize(wxSize(16, 16));
    for (int cmd = textsource::kFirstCommand; cmd <= textsource::kLastCommand; ++cmd) {
        // Prompt and tooltip share one string, separated by a line break.
        const std::wstring text = LoadStringResource(static_cast<unsigned>(cmd));
        // With "Align left\nLeft" the prompt is "Align left" and the tooltip "Left". Without a
        // line break, cut is npos and both become the whole string.
        const size_t cut = text.find(L'\n');
        const std::wstring prompt = text.substr(0, cut);
        const std::wstring tip = cut == std::wstring::npos ? text : text.substr(cut + 1);
        m_toolBar->AddCheckTool(cmd, tip, CommandBitmap(cmd), wxNullBitmap, tip, prompt);
        // Separates the groups, which end at 40126 (horizontal), 40129 (vertical) and 40132 (the
        // first three letters).
        if (cmd == 40126 || cmd == 40129 || cmd == 40132) m_toolBar->AddSeparator();
    }
    // wxToolBar needs this call after the tools are added, or they do not appear.
    m_toolBar->Realize();
    m_toolBar->Bind(wxEVT_TOOL, [this](wxCommandEvent& e) { RunCommand(e.GetId()); });

    m_textView = new TextBoxView(m_text);
    m_text->Bind(wxEVT_TEXT, &CTextConfigDlg::OnText, this);
    m_text->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // The key is consumed only when it ends a pending entry; otherwise it goes on to the text
        // box and its usual handling.
        if (m_textTyped && IsEntryEndKey(event))
            EndTextEntry();
        else
            event.Skip();
    });
    m_text->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // Focus can also be lost while the window is being destroyed, when no new undo step may be
        // pushed. The event is skipped in both cases because the native control needs it.
        if (!IsBeingDeleted()) EndTextEntry();
        event.Skip();
    });
    m_text->Bind(EVT_END_TYPED_ENTRY, [this](wxCommandEvent&) { EndTextEntry(); });
    m_color->Bind(wxEVT_COLOURPICKER_CHANGED, &CTextConfigDlg::OnColor, this);
    m_fontButton->Bind(wxEVT_BUTTON, &CTextConfigDlg::OnFontButton, this);
    Bind(EVT_POSITIONER_RELEASED, &CTextConfigDlg::OnPositionerReleased, this);
    Bind(wxEVT_SIZE, &CTextConfigDlg::OnSize, this);
}

CTextConfigDlg::~CTextConfigDlg()
{
    // Undo steps may still name the view; it stays, without its control.
    m_textView->Detach();
    // Being static, the list holds every retired view until the process ends; it grows by one with
    // each window destroyed.
    static std::vector<std::unique_ptr<TextBoxView>> retired;
    retired.emplace_back(m_textView);
}

CProject* CTextConfigDlg::Project() const { return m_timeline ? m_timeline->Project() : nullptr; }

void CTextConfigDlg::SetElement(TimelineController* timeline, const std::shared_ptr<CTimedElement>& element)
{
    // The earlier value is restored at the end instead of false, so a call made during another
    // update does not end that update too soon.
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_timeline = timeline;
    // The shared pointer keeps the element alive. m_source is a plain pointer to its frame source,
    // so the two must be replaced together.
    m_element = element;
    // Cleared so that text typed for the previous element is not recorded against the new one.
    m_textTyped = false;
    const auto* animation = dynamic_cast<const CAnimation*>(element.get());
    // Stays null for no element, for one that is not an animation, or for another kind of frame
    // source; the edit handlers then return at once.
    m_source = animation ? dynamic_cast<CTextSource*>(animation->frameSource.get()) : nullptr;
    if (m_source) {
        m_positioner->SetRegion(m_source->xScale, m_source->yScale, m_source->centerX, m_source->centerY);
        // ChangeValue, unlike SetValue, sends no text event, so filling the box does not start an
        // entry.
        m_text->ChangeValue(m_source->text);
        m_color->SetColour(WxColourOf(m_source->color));
        m_font->ChangeValue(m_source->fontName);
    }
    UpdateChecks();
    m_updating = wasUpdating;
}

void CTextConfigDlg::UpdateChecks()
{
    // With no source bound, all the tools are shown unchecked.
    for (int cmd = textsource::kFirstCommand; cmd <= textsource::kLastCommand; ++cmd)
        m_toolBar->ToggleTool(cmd, m_source && textsource::IsChecked(*m_source, cmd));
}

// Takes ownership of the copy and passes it to the action along with the element. If there is no
// project, source or copy, the edit is dropped.
void CTextConfigDlg::ApplyTextSourceChange(std::unique_ptr<CFrameSource> copy)
{
    CProject* project = Project();
    if (!project || !m_source || !copy) return;
    project->PushAction(std::make_unique<CChangeTextSourceAction>(m_source, std::move(copy), m_element));
    UpdateChecks();
}

void CTextConfigDlg::RunCommand(int id)
{
    if (!m_source) return;
    auto copy = m_source->Clone();
    auto& text = static_cast<CTextSource&>(*copy);
    if (textsource::ApplyCommand(text, id)) {
        text.RenderText();
        ApplyTextSourceChange(std::move(copy));
    }
    // Needed even when the command changed nothing: a check tool flips itself when clicked, and
    // this puts it back to the state of the source.
    UpdateChecks();
}

void CTextConfigDlg::OnText(wxCommandEvent&)
{
    if (m_updating || !m_source) return;
    // Taken when the entry ends: a word typed is one step, not one per letter.
    m_textTyped = true;
}

void CTextConfigDlg::EndTextEntry()
{
    if (!m_textTyped) return;
    // Cleared before the action is pushed, so a focus loss or another end event in the meantime
    // finds no open entry and cannot record the text twice.
    m_textTyped = false;
    CProject* project = Project();
    // Text typed and then changed back to what the source holds makes no undo step.
    if (!project || !m_source || m_text->GetValue().ToStdWstring() == m_source->text) return;
    project->PushAction(std::make_unique<CChangeTextSourceTextAction>(m_element, m_source, m_textView));
}

void CTextConfigDlg::OnColor(wxColourPickerEvent& event)
{
    if (m_updating || !m_source) return;
    const uint32_t color = ColorOf(event.GetColour());
    // Compared in packed form, so picking the current colour again, or one that differs only in
    // alpha, records nothing.
    if (color == m_source->color) return;
    auto copy = m_source->Clone();
    auto& text = static_cast<CTextSource&>(*copy);
    text.color = color;
    text.RenderText();
    ApplyTextSourceChange(std::move(copy));
}

void CTextConfigDlg::OnFontButton(wxCommandEvent&)
{
    if (!m_source) return;
    FontChooserDialog dialog(this, textsource::ChooserStartFace(m_source->fontName));
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    FontChosen(dialog.Chosen());
}

void CTextConfigDlg::FontChosen(const std::wstring& face)
{
    // Covers a chooser closed without a selection and the choice of the face already in use.
    if (!m_source || face.empty() || face == m_source->fontName) return;
    auto copy = m_source->Clone();
    auto& text = static_cast<CTextSource&>(*copy);
    text.fontName = face;
    text.RenderText();
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_font->ChangeValue(face);
    m_updating = wasUpdating;
    ApplyTextSourceChange(std::move(copy));
}

void CTextConfigDlg::OnPositionerReleased(wxCommandEvent&)
{
    if (m_updating || !m_source) return;
    const ScannerPositionerModel& r = m_positioner->Model();
    // Two tests come before the edit: the region must differ from the source's, and so must the
    // placement computed from it. A click that moves nothing therefore leaves no undo step.
    if (!textsource::RegionMoved(*m_source, {r.left, r.top, r.right, r.bottom})) return;
    const textsource::Placement placement = textsource::PlacementOfRegion(r.left, r.top, r.right, r.bottom);
    if (!textsource::Differs(*m_source, placement)) return;
    auto copy = m_source->Clone();
    auto& text = static_cast<CTextSource&>(*copy);
    textsource::Apply(text, placement);
    text.RenderText();
    ApplyTextSourceChange(std::move(copy));
}

void CTextConfigDlg::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    // The toolbar takes the width right of the positioner: a window 600 wide leaves 600 - 150 - 5
    // = 445. The minimum of 1 keeps the width positive in a very narrow window.
    m_toolBar->SetSize(m_positioner->GetClientSize().x + 5, 0, std::max(size.x - kPositionerSide - 5, 1), kToolBarHeight);
    event.Skip();
}
