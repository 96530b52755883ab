/*
 * Decides what a queue entry is from its text alone, and expands reset macros by exact match
 * against a fixed table.
 */
#include "console/queue.h"

#include <utility>

namespace kovrin {

QueueEntry ClassifyArgument(std::string_view arg) {
    // Tested before the dot, so "@a.s19" is rejected and not taken for a file.
    if (arg.starts_with('@')) return QueueEntry::Rejected(arg);
    if (arg.find('.') != std::string_view::npos) return QueueEntry::File(arg);
    return QueueEntry::Request(arg);
}

const std::vector<QueueEntry>* MacroEntries(std::string_view line) {
    using E = QueueEntry;
    // Static, so the pointer handed out stays valid after the call.
    static const std::vector<std::pair<std::string_view, std::vector<QueueEntry>>> macros = {
        {"reset", {E::Request("~G:FF0000"), E::Request("I000000")}},
        {"reset wd",
         {E::Request("W7003FC<060705"), E::Request("!*"), E::Request("~G:7003FC"),
          E::Request("I000000")}},
        {"reset pl2", {E::Request("rpl2"), E::Request("!ok"), E::Request("I000000")}},
    };
    for (const auto& [text, entries] : macros)
        if (line == text) return &entries;
    return nullptr;
}

std::vector<std::string> EntryTexts(const Queue& queue) {
    std::vector<std::string> texts;
    texts.reserve(queue.size());
    for (const QueueEntry& e : queue) texts.push_back(e.text);
    return texts;
}

}  // namespace kovrin
