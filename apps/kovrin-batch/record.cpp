/*
 * Appends lines to standard output or to a file it opens and closes itself, serialising writers
 * with a mutex and remembering failure until Failed is asked.
 */
#include "record.h"

#include "platform/exception.h"
#include "platform/text.h"

namespace kovrin::batch {

Record::Record(const std::string& cp1250Name) {
    if (cp1250Name == "-") {
        file_ = stdout;
        return;
    }
    file_ = OpenFile(cp1250Name, "wb");
    if (!file_) throw Exception("Cannot create file " + cp1250Name);
    // Set only for a file opened here, so the destructor leaves stdout open.
    own_ = true;
}

Record::~Record() {
    if (own_) std::fclose(file_);
}

void Record::Write(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const std::string text = line + "\n";
    // Flushing makes a full disk show up at this line; failed_ is never cleared.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        failed_ = true;
}

bool Record::Failed() const {
    const std::lock_guard lock(mutex_);
    return failed_;
}

}  // namespace kovrin::batch
