// Symbolic links to devices, so that a fixed path can name a changing device (the station's
// pseudo-terminal).  Built on std::filesystem, the same on every system; where links need a
// privilege (Windows without developer mode), making one fails.
#pragma once

#include <string>

namespace kovrin {

enum class LinkResult { Made, NotALink, Failed };

// Replaces a symbolic link (never any other file) at path by one to target.  NotALink when
// something else is at path (it is left alone).
LinkResult MakeLink(const std::string& path, const std::string& target);

// Removes the link at path if it still points to target.
void RemoveLink(const std::string& path, const std::string& target);

}  // namespace kovrin
