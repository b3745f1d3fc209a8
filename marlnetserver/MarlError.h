// The library's one exception type: a transport failure with a fixed text. Device objects
// catch it and answer their failure values; it never leaves an export.
#pragma once

#include <stdexcept>
#include <string>

class MarlError : public std::runtime_error {
public:
    explicit MarlError(const std::string& text) : std::runtime_error(text) {}
};
