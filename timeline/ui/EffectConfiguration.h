// The base of the effect dialogs hosted by the element configuration window: bound to one
// element and one effect of its chain at a time, it shows the effect's parameters and applies
// every edit at once as one undoable change of the effect (no OK or Apply button); a number
// typed into a box is one edit, applied when its entry ends. While the
// dialog fills its own controls its updating flag is set and their notifications are ignored,
// so loading records nothing. UI thread only.
#pragma once

#include <memory>

#include <wx/panel.h>

class CEffect;
class CTimedElement;
class CTimelinePanel;
class TimelineController;
class wxScrollEvent;
class wxSizer;
class wxSlider;

class IEffectConfiguration : public wxPanel {
public:
    explicit IEffectConfiguration(wxWindow* parent);

    // Shows the effect's parameters (effect belongs to the bound element's chain).
    virtual void LoadFromEffect(CEffect* effect) = 0;
    // Binds the element whose chain holds the effects shown next; the panel is not kept.
    virtual void SetElement(TimelineController* timeline, CTimelinePanel* panel, const std::shared_ptr<CTimedElement>& element);

    // Applies the edited copy to the effect as one change on the project's undo stack.
    void ApplyEffectChange(std::unique_ptr<CEffect> edited);

    CEffect* Effect() const { return m_effect; }
    bool Updating() const { return m_updating; }

protected:
    // Sets the updating flag for its scope and puts the previous value back.
    class UpdatingScope {
    public:
        explicit UpdatingScope(IEffectConfiguration& dialog) : m_dialog(dialog), m_previous(dialog.m_updating)
        {
            dialog.m_updating = true;
        }
        ~UpdatingScope() { m_dialog.m_updating = m_previous; }
        UpdatingScope(const UpdatingScope&) = delete;
        UpdatingScope& operator=(const UpdatingScope&) = delete;

    private:
        IEffectConfiguration& m_dialog;
        bool m_previous;
    };

    // A copy of the effect as T handed to change, applied when change answers that a field differs.
    template <class T, class F>
    void Edit(F&& change)
    {
        auto* current = dynamic_cast<T*>(BoundEffect());
        if (!current) return;
        std::unique_ptr<CEffect> copy = current->Clone(nullptr);
        if (change(static_cast<T&>(*copy))) ApplyEffectChange(std::move(copy));
    }
    // field = value; true when it was different.
    template <class V, class W>
    static bool Set(V& field, W value)
    {
        const V v = static_cast<V>(value);
        if (field == v) return false;
        field = v;
        return true;
    }

    // A slider with its value label ("%d" of its position) on the right, in one row of sizer.
    wxSlider* AddSlider(wxSizer* sizer, int id, int labelId, int minimum, int maximum);
    // Position and label set; no change is applied.
    void ShowSliderPosition(int id, int position);
    // Every scroll event writes the label; a finished gesture outside filling calls
    // SliderReleased with the slider's id and position.
    virtual void SliderReleased(int id, int position);

    // The effect when it is still in the element's chain (a deleted one may be gone), else null.
    CEffect* BoundEffect() const;

    TimelineController* m_timeline = nullptr;
    std::shared_ptr<CTimedElement> m_element;
    CEffect* m_effect = nullptr;  // owned by the element's chain
    bool m_updating = false;

private:
    void OnScroll(wxScrollEvent& event);
};
