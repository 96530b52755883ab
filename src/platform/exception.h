// The one failure type of the system: an exception that carries a message text.
// Texts are code-page-1250 bytes, like every core string.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace kovrin {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace kovrin
