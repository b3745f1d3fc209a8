// Writes a crash report when the program dies of a fatal signal (segmentation fault, abort,
// bus error, floating-point or illegal-instruction trap): the signal, a backtrace, the version
// and the report database and application names, into "crash-<pid>.txt" of a folder (the
// application-data folder). Built once before start-up, destroyed at the very end; the signal
// handler does only async-signal-safe work with texts prepared at construction.
#pragma once

#include <filesystem>
#include <string>

class CrashReportSender {
public:
    CrashReportSender(const std::filesystem::path& folder, std::string database,
                      std::string application, std::string version);
    ~CrashReportSender();
    CrashReportSender(const CrashReportSender&) = delete;
    CrashReportSender& operator=(const CrashReportSender&) = delete;

    const std::filesystem::path& ReportPath() const { return m_reportPath; }

private:
    std::filesystem::path m_reportPath;
};
