// What GTK complains about while it lays windows out (criticals and warnings of its own log
// domain, which it prints on the standard error), counted while an object of this class lives.
// GTK logs through the structured log, whose writer can be set once per process: it is set on
// first use and passes everything on to GLib's own writer.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

class GtkComplaints {
public:
    GtkComplaints()
    {
        static const bool installed = [] {
            g_log_set_writer_func(&GtkComplaints::Write, nullptr, nullptr);
            return true;
        }();
        (void)installed;
        s_active = this;
    }
    ~GtkComplaints() { s_active = nullptr; }
    GtkComplaints(const GtkComplaints&) = delete;
    GtkComplaints& operator=(const GtkComplaints&) = delete;

    std::vector<std::string> messages;

private:
    static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
    {
        if (s_active && (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
            std::string domain;
            std::string message;
            for (gsize n = 0; n < count; ++n) {
                const std::string_view key = fields[n].key;
                const auto* value = static_cast<const char*>(fields[n].value);
                if (!value || fields[n].length > 0) continue;  // only the text fields
                if (key == "GLIB_DOMAIN") domain = value;
                if (key == "MESSAGE") message = value;
            }
            if (domain == "Gtk") s_active->messages.push_back(message);
        }
        return g_log_writer_default(level, fields, count, data);
    }

    static inline GtkComplaints* s_active = nullptr;
};
