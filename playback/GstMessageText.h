// What GStreamer's messages say, for the user to read. Any thread.
#pragma once

#include <gst/gst.h>

#include <string>

// The text of an error message without GStreamer's debugging details ("" when it has none).
std::string ErrorMessageOnly(GstMessage* message);
