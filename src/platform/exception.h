// The one failure type of the system: an exception that carries a message text.
// Texts are code-page-1250 bytes, like every core string.
//
// A failure may carry a second line, the detail: what the system said about it, such as the
// device and the reason a port could not be opened ("/dev/ttyUSB7: Permission denied").
// The message stays the system's own text; front ends show the detail below it.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace kovrin {

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    Exception(std::string message, std::string detail)
        : message_(std::move(message)), detail_(std::move(detail)) {}
    const std::string& Message() const noexcept { return message_; }
    const std::string& Detail() const noexcept { return detail_; }
    // The message, and the detail on a line of its own when there is one.
    std::string FullText() const { return detail_.empty() ? message_ : message_ + "\n" + detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
    std::string detail_;
};

}  // namespace kovrin
