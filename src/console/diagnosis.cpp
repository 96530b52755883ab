/*
 * Turns a JobDiagnosis into the operator's sentence. DiagnosisText joins a head, which names the
 * stations, port and speed, to one cause picked by a ladder of early returns: first the adapter,
 * then the live list, then the census, and silence last. The first matching rule wins, so the
 * order of the tests is the ranking of the causes. JobFailedStatus fits that sentence to a status
 * line and its tip. No state is kept between calls.
 */
#include "console/diagnosis.h"

#include <algorithm>

#include "console/status.h"
#include "platform/cp1250.h"
#include "platform/ports.h"

namespace kovrin {

namespace {

constexpr std::string_view kDash = CP1250(" — ");

std::string Count(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "station 7", "stations 7 and 9", "stations 3, 7 and 9".
std::string Stations(const std::vector<int>& list) {
    // An empty list would leave a bare "stations "; both callers test for that first.
    std::string text = list.size() == 1 ? "station " : "stations ";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += i + 1 == list.size() ? " and " : ", ";
        text += std::to_string(list[i]);
    }
    return text;
}

// The device is added in brackets only where it differs from the name in the settings.
std::string PortName(const std::string& port) {
    const std::string device = PortDeviceOf(port);
    return device == port ? port : port + " (" + device + ")";
}

std::string Head(const JobDiagnosis& d) {
    // The index is clamped to the table: a parity of -1 reads "none", 7 reads "even".
    static constexpr const char* kParity[] = {"none", "odd", "even"};
    return "no reply from station " + std::to_string(d.station) + " to source address " +
           std::to_string(d.source) + " on " + PortName(d.port) + " at " + std::to_string(d.speed) +
           " Bd, parity " + kParity[std::clamp(d.parity, 0, 2)] + ": ";
}

std::string Cause(const JobDiagnosis& d) {
    const LineCensus& c = d.census;
    const std::string dash(kDash);
    if (!d.deviceFailure.empty())
        return "the adapter was removed (" + d.deviceFailure + ")" + dash +
               "plug it back in and run again";
    if (c.writeFailures > 0)
        return "the port takes no bytes (" + Count(c.writeFailures, "write", "writes") +
               " failed)" + dash + "the adapter was removed or hangs; plug it back in";
    if (c.shortWrites > 0)
        return "the port sent only part of the request" + dash +
               "check the CTS/RTS handshake and the adapter";
    const std::string ours = "station " + std::to_string(d.station);
    // A live list that ran but found nobody falls through to the census, just as if none had been
    // run.
    if (d.liveStations) {
        std::vector<int> others;
        bool answered = false;
        for (int a : *d.liveStations) {
            if (a == d.station)
                answered = true;
            else
                others.push_back(a);
        }
        if (answered)
            return ours + " answers the status request but not the request" + dash +
                   "is the station's loader running?";
        // The list is in address order, so front() is the lowest: for station 5 and a list of 7
        // and 9, the hint is D7.
        if (!others.empty())
            return ours + " does not answer, but " + Stations(others) +
                   (others.size() == 1 ? " does" : " do") + dash + "wrong station address? (D" +
                   std::to_string(others.front()) + ")";
    }
    if (c.otherSource > 0 && !c.sources.empty()) {
        // Sorted in a copy, because the hint needs the last entry in the census's own order:
        // sources 3, 9, 7 read "stations 3, 7 and 9" but suggest D7.
        std::vector<int> from = c.sources;
        std::ranges::sort(from);
        return "replies came from " + Stations(from) + " instead" + dash +
               "wrong station address? (D" + std::to_string(c.sources.back()) + ")";
    }
    if (c.strayBytes > 0 || c.lineErrors > 0) {
        // Stray bytes lead and line errors follow in brackets, as in "5 bytes came back but formed
        // no telegram (1 line error)"; errors alone become the subject.
        std::string text =
            c.strayBytes == 0
                ? Count(c.lineErrors, "line error", "line errors") + " and no telegram"
                : Count(c.strayBytes, "byte", "bytes") + " came back but formed no telegram";
        if (c.strayBytes > 0 && c.lineErrors > 0)
            text += " (" + Count(c.lineErrors, "line error", "line errors") + ")";
        return text + dash + "wrong speed or parity? try --scan=all";
    }
    if (c.otherDestination > 0)
        return "the line carries " +
               Count(c.otherDestination, "telegram for another address",
                     "telegrams for other addresses") +
               ", none from " + ours + dash + "another master on the bus? try --scan";
    const std::string silent = c.echoes > 0 ? "the line stayed silent but for the echo of "
                                              "our requests"
                                            : "the line stayed silent";
    return silent + dash + "check the cable, A/B, the adapter's RS-485 direction and the " +
           "station's power";
}

}  // namespace

// The same two tests that open Cause; a short write alone does not count.
bool PortFailed(const JobDiagnosis& d) {
    return !d.deviceFailure.empty() || d.census.writeFailures > 0;
}

std::string DiagnosisText(const JobDiagnosis& d) {
    return Head(d) + Cause(d);
}

FailedStatus JobFailedStatus(std::string_view failure, const std::optional<JobDiagnosis>& d,
                             const std::string& failureFile) {
    // Trailing blanks and newlines go, so that the tip has exactly one line break before the
    // diagnosis.
    std::string whole(failure);
    while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\n')) whole.pop_back();
    if (!d) return {JobFailedText(failure, failureFile), whole};
    const std::string why = DiagnosisText(*d);
    return {why, whole + "\n" + why};
}

}  // namespace kovrin
