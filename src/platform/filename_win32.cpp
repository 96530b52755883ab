// The ANSI file functions of a Czech Windows take code-page-1250 names as they are.
#include "text.h"

namespace kovrin {

std::string NativeFileName(std::string_view cp1250Name) { return std::string(cp1250Name); }

}  // namespace kovrin
