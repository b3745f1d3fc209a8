// The configuration window of a TTL element: the named values of its layer's TTL device type
// in a drop-down list; choosing one records a value change on the project's undo stack.
// Created once by the configuration pane and bound on every selection. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <wx/window.h>

class CTimedElement;
class CTtlElement;
class IShellPrompts;
class TimelineController;
class wxChoice;
class wxCommandEvent;
class wxStaticText;
struct TtlDeviceType;

class CTtlElementConfigurationWnd final : public wxWindow {
public:
    static constexpr int kValueListId = 1267;

    CTtlElementConfigurationWnd(wxWindow* parent, IShellPrompts& prompts, wxWindowID id = wxID_ANY);

    // type is the layer's TTL device type (null when none is known).
    void SetElement(TimelineController* timeline, const TtlDeviceType* type, const std::shared_ptr<CTimedElement>& element);

    wxChoice* ValueList() const { return m_list; }

private:
    void OnSelection(wxCommandEvent& event);

    IShellPrompts& m_prompts;
    wxStaticText* m_prompt = nullptr;
    wxChoice* m_list = nullptr;
    TimelineController* m_timeline = nullptr;
    std::shared_ptr<CTtlElement> m_element;
    std::map<std::wstring, int32_t> m_values;
    bool m_updating = false;
};
