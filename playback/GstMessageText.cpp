/*
 * Copies the parsed error's message into a string before the GError is freed.
 */
#include "playback/GstMessageText.h"

std::string ErrorMessageOnly(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "";
    g_clear_error(&error);
    return text;
}
