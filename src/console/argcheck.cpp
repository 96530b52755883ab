/*
 * Decides whether an argument is surely a mistake by applying it to throwaway settings and an
 * empty queue and looking at the result. Nothing queued means a port or an option, where only a
 * station or source address is checked further. Something queued is tested as a file, then as a
 * speed or parity that names nothing, then as a misspelt file name. Findings are texts, and an
 * empty string means none throughout. File names and system messages are converted to code page
 * 1250 before they are compared or joined.
 */
#include "console/argcheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "console/cmdline.h"
#include "console/messages.h"
#include "console/settings.h"
#include "platform/cp1250.h"
#include "platform/text.h"

namespace kovrin {

namespace {

// The cast matters: code page 1250 letters above 0x7F can be negative as char, and tolower is
// undefined for negative values other than EOF.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    // The length test comes first, since stepping back tail.size() characters from the end of a
    // shorter text would leave it.
    return text.size() >= tail.size() &&
           std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

bool Loaded(std::string_view name) {
    return std::ranges::any_of(kLoadedExtensions,
                               [&](std::string_view ext) { return EndsWithNoCase(name, ext); });
}

// The end of a finding's parenthesis: the way round the front end offers.  The windows
// send a speed or parity that names nothing as a command line; an address box takes any
// text.
enum class Slip { Speed, Parity, Address };
std::string_view WayRound(Front front, Slip slip) {
    if (front == Front::Window) return slip == Slip::Address ? ")" : msg::kWindowSent;
    return slip == Slip::Speed ? msg::kBatchBaud : msg::kBatchRequest;
}

std::string SystemReason(std::errc code) {
    return Utf8ToCp1250(std::make_error_code(code).message());
}

// Why a file cannot be read, in the system's words; empty when it can, or when it is no
// regular file or folder (a pipe or a device is left to the job).
std::string UnreadableReason(std::string_view cp1250Name) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(NativeFileName(cp1250Name), ec);
    // A missing path can set ec as well, so it is tested first and gets one fixed reason.
    if (st.type() == std::filesystem::file_type::not_found)
        return SystemReason(std::errc::no_such_file_or_directory);
    if (ec) return Utf8ToCp1250(ec.message());
    if (st.type() == std::filesystem::file_type::directory)
        return SystemReason(std::errc::is_a_directory);
    // Opening a named pipe for reading can block until a writer comes, so what is not a regular
    // file leaves before the trial open.
    if (st.type() != std::filesystem::file_type::regular) return {};
    // Cleared so that an older error is not reported; if OpenFile fails and errno is still 0,
    // permission denied stands in.
    errno = 0;
    std::FILE* f = OpenFile(cp1250Name, "rb");
    if (!f) return SystemReason(errno != 0 ? std::errc(errno) : std::errc::permission_denied);
    std::fclose(f);
    return {};
}

// The loadable file in the argument's folder (or the current one) that the argument
// misspells, as the argument would name it; empty when none.
std::string MisspeltFile(std::string_view arg) {
    const std::size_t slash = arg.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    // The slash stays with the folder: "img/fws24" splits into "img/" and "fws24", and a
    // suggestion is folder plus name.
    const std::string folder =
        slash == std::string_view::npos ? std::string(".") : std::string(arg.substr(0, slash + 1));
    const std::string_view last = slash == std::string_view::npos ? arg : arg.substr(slash + 1);
    if (last.empty()) return {};
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw for a folder that cannot be opened or read on; the loop
    // ends and the names gathered so far are still compared.
    for (std::filesystem::directory_iterator it(NativeFileName(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::u8string utf8 = it->path().filename().u8string();
        std::string name =
            Utf8ToCp1250(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
        if (Loaded(name) && !it->is_directory(ec)) names.push_back(std::move(name));
    }
    std::ranges::sort(names);  // the same suggestion whatever order the folder lists
    // These views point into names, which must not change while they are in use.
    const std::vector<std::string_view> candidates(names.begin(), names.end());
    const std::string_view best = Closest(last, candidates);
    if (best.empty()) return {};
    return slash == std::string_view::npos ? std::string(best) : folder + std::string(best);
}

std::string AddressFinding(std::string_view arg, Front front) {
    const bool station = Lower(arg[0]) == 'd';
    std::string text(arg);
    text += station ? msg::kStationAddress : msg::kSourceAddress;
    const std::optional<std::int32_t> value = ParseInt32(arg.substr(1));
    // Both ends are allowed: D0 and D255 pass, D256 is reported with its number, and Dxyz as no
    // number.
    if (value && *value >= 0 && *value <= 255) return {};
    if (value) {
        text += std::to_string(*value);
        text += msg::kBeyondByte;
        return text;
    }
    text += msg::kNotANumber;
    text += WayRound(front, Slip::Address);
    return text;
}

}  // namespace

std::string_view FileOfArgument(std::string_view arg) {
    // The last '@' is taken, so one in a folder name survives: "a@b/fw.bin@16" gives "a@b/fw.bin".
    // Without ".bin" before it, the '@' belongs to the name.
    const std::size_t at = arg.rfind('@');
    if (at != std::string_view::npos && EndsWithNoCase(arg.substr(0, at), ".bin"))
        return arg.substr(0, at);
    return arg;
}

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    if (gap > limit) return limit + 1;
    // One row is enough: after step i, row[j] is the distance between the first i characters of a
    // and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value is kept before it is overwritten, because the next column needs it as
            // its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1,
                               diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
            best = std::min(best, row[j]);
        }
        // The smallest value of a row cannot fall in later rows, so the final distance is already
        // past the limit.
        if (best > limit) return limit + 1;
    }
    return std::min(row[b.size()], limit + 1);
}

std::string_view Closest(std::string_view name, const std::vector<std::string_view>& candidates) {
    constexpr std::size_t kMostEdits = 2;
    std::string_view best;
    std::size_t bestDistance = kMostEdits + 1;
    for (std::string_view c : candidates) {
        const std::size_t d = EditDistance(name, c, kMostEdits);
        // Strictly less keeps the first of equal candidates. Starting from 3 accepts a distance of
        // 2 and refuses the 3 that EditDistance returns for anything farther.
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

std::string FindArgumentMistake(std::string_view arg, Front front) {
    Settings scratch;
    Queue queue;
    ApplyArgument(arg, scratch, queue, {});
    if (queue.empty()) {
        // Applied: a port, or an option; only an address box takes any text.
        if (IsPortArgument(arg)) return {};
        // Reading arg[0] relies on an empty argument having queued an entry, so that it does not
        // reach this branch.
        const char first = Lower(arg[0]);
        return first == 'd' || first == 's' ? AddressFinding(arg, front) : std::string{};
    }
    if (arg.find('.') != std::string_view::npos) {
        const std::string_view file = FileOfArgument(arg);
        const std::string reason = UnreadableReason(file);
        return reason.empty() ? std::string{} : std::string(file) + ": " + reason;
    }
    // Reached only by what ApplyArgument queued instead of applying, so b11520 or m3 here names no
    // setting; x12 falls through to the file name search.
    if (arg.size() >= 2 && AllDigits(arg.substr(1))) {
        const char first = Lower(arg[0]);
        if (first == 'b')
            return std::string(arg) + std::string(msg::kNoSuchSpeed) +
                   std::string(WayRound(front, Slip::Speed));
        if (first == 'm')
            return std::string(arg) + std::string(msg::kNoSuchParity) +
                   std::string(WayRound(front, Slip::Parity));
    }
    if (arg.empty()) return {};
    const std::string file = MisspeltFile(arg);
    if (file.empty()) return {};
    return std::string(arg) + std::string(msg::kNoSuchFile) + file + "?" +
           std::string(front == Front::Window ? msg::kWindowSentAlone : msg::kBatchRequestAlone);
}

std::vector<std::string> FindArgumentMistakes(const std::vector<std::string>& args, Front front,
                                              const std::vector<bool>& asRequest) {
    std::vector<std::string> findings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A flag list shorter than args, such as the default empty one, leaves the remaining
        // arguments to be checked.
        if (i < asRequest.size() && asRequest[i]) continue;
        std::string finding = FindArgumentMistake(args[i], front);
        if (!finding.empty()) findings.push_back(std::move(finding));
    }
    return findings;
}

}  // namespace kovrin
