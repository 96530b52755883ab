#include "platform/openfailure.h"

#include <optional>
#include <utility>

namespace kovrin {

namespace {

thread_local std::optional<OpenFailure> noted;

}  // namespace

void NoteOpenFailure(OpenFailure failure) {
    noted = std::move(failure);
}

void ForgetOpenFailure() {
    noted.reset();
}

OpenFailure TakeOpenFailure(std::string_view name) {
    std::optional<OpenFailure> taken = std::exchange(noted, std::nullopt);
    if (taken) return std::move(*taken);
    return UnnotedOpenFailure(name);
}

}  // namespace kovrin
