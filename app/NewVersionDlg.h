// "Upgrade Available": offers the version that the update server announced. Yes installs it,
// No keeps the running version. UI thread.
#pragma once

#include <wx/dialog.h>

#include <string>

class CNewVersionDlg : public wxDialog {
public:
    static constexpr int kCurrentVersionId = 1167;
    static constexpr int kNewVersionId = 1280;
    static constexpr int kReleaseNotesId = 1279;

    CNewVersionDlg(wxWindow* parent, const std::wstring& offeredVersion,
                   const std::wstring& releaseNotesAddress);

    const std::wstring& OfferedVersion() const { return m_offeredVersion; }

private:
    std::wstring m_offeredVersion;
};
