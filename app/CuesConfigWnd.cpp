/*
 * Lets the user tap cues along with the music: a Start/Stop button on the left, a colour button on
 * the right and between them a painted area with instructions. Clicks and keys both end in TapCue,
 * which asks the host for the music's position and hands it back with the colour button's current
 * colour. m_recording selects the message shown; it changes in ToggleRecording and, when the host
 * ends the tapping, in TappingStopped. Colours travel as 0x00BBGGRR and become wxColour only for
 * drawing and for the colour dialog.
 */
#include "app/CuesConfigWnd.h"

#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <exception>
#include <vector>

#include "app/CueTappingHost.h"
#include "platform/Text.h"
#include "resources/CommandIds.h"
#include "resources/StringTable.h"
#include "ui/ShellPrompts.h"

namespace {

constexpr unsigned kCuesIntro = 10415;
constexpr unsigned kCuesHowTo = 10413;
constexpr unsigned kCuesStart = 10417;
constexpr unsigned kCuesTap = 10416;
constexpr unsigned kCuesStop = 10418;

wxColour ToWx(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// text broken into lines at its line breaks and between words so that each fits width; a word
// wider than width stands on a line of its own.
std::vector<wxString> WrapText(wxDC& dc, const wxString& text, int width)
{
    // Each paragraph gives at least one line, so the empty one between two line breaks comes out
    // as a blank line. Example with room for ten characters of equal width: "tap any key now"
    // breaks before "key", as "tap any key" has eleven, and gives "tap any" and "key now".
    std::vector<wxString> lines;
    wxString normalised = text;
    normalised.Replace("\r\n", "\n");
    // The '\0' turns off wxSplit's escape character, so a backslash in the text stays an ordinary
    // character.
    for (const wxString& paragraph : wxSplit(normalised, '\n', '\0')) {
        wxString line;
        for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
            const wxString candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && dc.GetTextExtent(candidate).x > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

CColourButton::CColourButton(wxWindow* parent, wxWindowID id, IShellPrompts& prompts)
    : wxButton(parent, id, wxEmptyString), m_prompts(prompts)
{
    Bind(wxEVT_BUTTON, &CColourButton::OnClick, this);
    UpdateSwatch();
}

void CColourButton::EnableAutomaticButton(const wxString& label, uint32_t colour)
{
    m_automaticLabel = label;
    m_automatic = colour;
}

void CColourButton::SetColour(uint32_t colour)
{
    // The top byte is cleared so that Colour() gives plain 0x00BBGGRR: 0xFF0000FF is kept as
    // 0x000000FF.
    m_colour = colour & 0x00FFFFFFu;
    UpdateSwatch();
}

void CColourButton::Choose(int item)
{
    if (item == kDefaultItem) {
        SetColour(m_automatic);
        return;
    }
    if (item != kMoreItem) return;
    wxColourData data;
    data.SetColour(ToWx(m_colour));
    wxColourDialog dialog(this, &data);
    if (m_prompts.RunModal(dialog) != wxID_OK) return;
    SetColour(static_cast<uint32_t>(dialog.GetColourData().GetColour().GetRGB()));
}

void CColourButton::OnClick(wxCommandEvent&)
{
    wxMenu menu;
    if (!m_automaticLabel.empty()) menu.Append(kDefaultItem, m_automaticLabel);
    menu.Append(kMoreItem, "More Colors...");
    const int chosen = GetPopupMenuSelectionFromUser(menu, 0, GetSize().y);
    if (chosen != wxID_NONE) Choose(chosen);
}

void CColourButton::UpdateSwatch()
{
    const wxSize size = FromDIP(wxSize(48, 14));
    wxBitmap swatch(size);
    {
        // The DC has a block of its own because the bitmap must be released from it before
        // SetBitmap uses it.
        wxMemoryDC dc(swatch);
        dc.SetBackground(wxBrush(ToWx(m_colour)));
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxPoint(0, 0), size);
    }
    SetBitmap(swatch);
    Refresh();
}

CCuesConfigWnd::CCuesConfigWnd(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxWANTS_CHARS), m_prompts(prompts),
      m_host(host), m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT))
{
    // wxAutoBufferedPaintDC requires this style; OnPaint then fills the whole window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_startButton = new wxButton(this, cmd::WxId(cmd::CueStart), "Start");
    m_startButton->SetFont(m_font);
    m_colourButton = new CColourButton(this, cmd::WxId(cmd::CueColour), prompts);
    m_colourButton->SetFont(m_font);
    m_colourButton->EnableAutomaticButton("Default", kDefaultCueColour);
    m_colourButton->SetColour(kDefaultCueColour);

    Bind(wxEVT_SIZE, &CCuesConfigWnd::OnSize, this);
    Bind(wxEVT_PAINT, &CCuesConfigWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CCuesConfigWnd::OnMouse, this);
    // The second press of a fast pair arrives as a double-click, not as a button-down, so without
    // this binding quick tapping would lose cues.
    Bind(wxEVT_LEFT_DCLICK, &CCuesConfigWnd::OnMouse, this);
    // The hook sees every key of the focused child before it does: a key on the Start button
    // taps a cue instead of pressing it.
    Bind(wxEVT_CHAR_HOOK, &CCuesConfigWnd::OnCharHook, this);
    m_startButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleRecording(); });
}

std::wstring CCuesConfigWnd::Message() const
{
    if (m_recording) return LoadStringResource(kCuesTap) + L"\r\n\r\n" + LoadStringResource(kCuesStop);
    return LoadStringResource(kCuesIntro) + L"\r\n\r\n" + LoadStringResource(kCuesHowTo) + L"\r\n\r\n" +
           LoadStringResource(kCuesStart);
}

void CCuesConfigWnd::ToggleRecording()
{
    if (m_recording) {
        m_startButton->SetLabel("Start");
        // The host answers with TappingStopped, which sets the same label and flag as this branch,
        // so the state ends the same either way.
        m_host.StopCueTapping();
        m_recording = false;
    } else {
        m_startButton->SetLabel("Stop");
        try {
            m_host.StartCueTapping();
            // Set only after the start succeeded: when StartCueTapping throws, the flag stays
            // false and the label goes back to Start.
            m_recording = true;
        } catch (const std::exception& error) {
            m_startButton->SetLabel("Start");
            m_prompts.ShowMessage(this, Utf8ToWide(error.what()), LoadStringResource(str::ProductName),
                                  MessageIcon::Error);
        }
    }
    Refresh();
}

void CCuesConfigWnd::TappingStopped()
{
    m_recording = false;
    m_startButton->SetLabel("Start");
    Refresh();
}

void CCuesConfigWnd::TapCue() { m_host.InsertCue(m_host.CueTapPosition(), CueColour()); }

void CCuesConfigWnd::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    const int width = FromDIP(kButtonWidth);
    m_startButton->SetSize(0, 0, width, size.y);
    m_colourButton->SetSize(size.x - width, 0, width, size.y);
    Refresh();
    event.Skip();
}

void CCuesConfigWnd::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxLIGHT_GREY));
    dc.Clear();
    const wxSize size = GetClientSize();
    // The same width as the buttons get in OnSize: in a window 500 wide with buttons of 96, the
    // area starts at 96 and is 308 wide.
    const int margin = FromDIP(kButtonWidth);
    const wxRect area(margin, 0, size.x - 2 * margin, size.y);
    if (area.width <= 0 || area.height <= 0) return;
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(area);
    dc.SetFont(m_font);
    dc.SetTextForeground(wxColour(0, 255, 0));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetClippingRegion(area);
    const std::vector<wxString> lines = WrapText(dc, wxString(Message()), area.width);
    const int lineHeight = dc.GetCharHeight();
    // Centres the block of lines: five lines of 16 in a height of 200 start at (200 - 80) / 2 =
    // 60.
    int y = area.y + (area.height - lineHeight * static_cast<int>(lines.size())) / 2;
    for (const wxString& line : lines) {
        const int x = area.x + (area.width - dc.GetTextExtent(line).x) / 2;
        dc.DrawText(line, x, y);
        y += lineHeight;
    }
}

void CCuesConfigWnd::OnMouse(wxMouseEvent& event)
{
    TapCue();
    SetFocus();
    event.Skip();
}

void CCuesConfigWnd::OnCharHook(wxKeyEvent&)
{
    // The event is not skipped, so the key goes no further: Tab or Space taps a cue instead of
    // moving the focus or pressing a button.
    TapCue();
}
