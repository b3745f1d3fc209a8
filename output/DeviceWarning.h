// Warnings a driver family has for the user (a controller shared with other software, ...).
// Drivers are headless: they call the notifier the program installed at start-up, whose window
// side shows a message box on the UI thread; without one the warning is logged. Any thread.
#pragma once

#include <memory>
#include <string>

class IDeviceWarningNotifier {
public:
    virtual ~IDeviceWarningNotifier() = default;
    // text with its caption, as the system words them.
    virtual void Warn(const std::wstring& text, const std::wstring& caption) = 0;
};

// Installs the program's notifier (null: log only). Set at start-up, before any driver opens.
void SetDeviceWarningNotifier(std::shared_ptr<IDeviceWarningNotifier> notifier);
// The installed notifier, or the one that logs.
IDeviceWarningNotifier& DeviceWarningNotifier();
