// The cues window of the configuration pane: Start/Stop of the cue tapping along with the
// project's music, the colour of the next cue, and the black area in which a click (or any key
// while the window or its buttons have the focus) taps a cue at the music's position. It talks
// to the project frame only through ICueTappingHost. UI thread only.
#pragma once

#include <wx/button.h>
#include <wx/window.h>

#include <cstdint>

class ICueTappingHost;
class IShellPrompts;

// A button that shows a colour and lets the user pick another: "Default" (the automatic
// colour) or any colour from the colour dialog. Colours are 0x00BBGGRR.
class CColourButton : public wxButton {
public:
    static constexpr int kDefaultItem = 1;
    static constexpr int kMoreItem = 2;

    CColourButton(wxWindow* parent, wxWindowID id, IShellPrompts& prompts);

    // The automatic colour and its name in the menu.
    void EnableAutomaticButton(const wxString& label, uint32_t colour);
    void SetColour(uint32_t colour);
    uint32_t Colour() const { return m_colour; }
    // A choice of the button's menu: kDefaultItem or kMoreItem (the colour dialog).
    void Choose(int item);

private:
    void OnClick(wxCommandEvent& event);
    void UpdateSwatch();

    IShellPrompts& m_prompts;
    uint32_t m_colour = 0;
    uint32_t m_automatic = 0;
    wxString m_automaticLabel;
};

class CCuesConfigWnd : public wxWindow {
public:
    static constexpr int kButtonWidth = 96;
    static constexpr uint32_t kDefaultCueColour = 255;  // red

    CCuesConfigWnd(wxWindow* parent, IShellPrompts& prompts, ICueTappingHost& host, wxWindowID id);

    bool Recording() const { return m_recording; }
    uint32_t CueColour() const { return m_colourButton->Colour(); }
    // The host ended the tapping (Stop or the end of the music): Start shows again.
    void TappingStopped();
    // Start or Stop, as the button does it.
    void ToggleRecording();
    // A cue at the music's position in the current colour.
    void TapCue();
    // The text on the black area.
    std::wstring Message() const;

    wxButton* StartButton() const { return m_startButton; }
    CColourButton* ColourButton() const { return m_colourButton; }

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    IShellPrompts& m_prompts;
    ICueTappingHost& m_host;
    bool m_recording = false;
    wxButton* m_startButton = nullptr;
    CColourButton* m_colourButton = nullptr;
    wxFont m_font;
};
