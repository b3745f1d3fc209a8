// The display monitors of the desktop, in the system's order, as a seam that tests replace with
// a fixed list. UI thread.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class IDisplaySource {
public:
    virtual ~IDisplaySource() = default;
    virtual std::vector<wxRect> Displays() const = 0;
};

// The monitors that wxDisplay reports.
class WxDisplaySource : public IDisplaySource {
public:
    std::vector<wxRect> Displays() const override;
};

// The rectangle that covers every display.
wxRect VirtualScreen(const IDisplaySource& displays);
