// What the text actions ask of the text box of the text source window: its whole text, and the
// keyboard focus back after an undo. The window implements it and tests fake it. UI thread only.
#pragma once

#include <string>

class ITextEditView {
public:
    virtual std::wstring GetText() const = 0;
    virtual void SetFocus() = 0;

protected:
    ~ITextEditView() = default;
};
