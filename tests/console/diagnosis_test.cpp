// The diagnosis line's causes that the end-to-end table cannot make the simulated station
// show, and which cause wins when the line showed several.
#include "console/diagnosis.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/cp1250.h"

namespace kovrin {
namespace {

// A job about which the line has shown nothing yet; each case adds only its own observations. The
// values reappear in the expected head below, parity 2 as "even", so the two must change together.
JobDiagnosis Base() {
    JobDiagnosis d;
    d.port = "/dev/ttyUSB0";
    d.speed = 19200;
    d.parity = 2;
    d.station = 5;
    d.source = 100;
    return d;
}

TEST(Diagnosis, NamesTheLikeliestCause) {
    const std::string head =
        "no reply from station 5 to source address 100 on /dev/ttyUSB0 at 19200 Bd, parity even: ";
    struct Case {
        const char* name;
        std::function<void(JobDiagnosis&)> line;
        std::string cause;
    };
    const Case cases[] = {
        {"the device failed, whatever else came",
         [](JobDiagnosis& d) {
             // Nine stray bytes alone would point to another cause; the device failure must win
             // over them.
             d.deviceFailure = "No such device";
             d.census.strayBytes = 9;
         },
         "the adapter was removed (No such device) — plug it back in and run again"},
        {"writes failed without a reason", [](JobDiagnosis& d) { d.census.writeFailures = 3; },
         "the port takes no bytes (3 writes failed) — the adapter was removed or hangs; plug it "
         "back in"},
        {"replies from other sources",
         [](JobDiagnosis& d) {
             d.census.otherSource = 4;
             // Given as 9 and 7, the stations are named in ascending order, and the hint proposes
             // D7. The two stray bytes do not change the cause.
             d.census.sources = {9, 7};
             d.census.strayBytes = 2;
         },
         "replies came from stations 7 and 9 instead — wrong station address? (D7)"},
        {"the live list found the station itself",
         [](JobDiagnosis& d) {
             // Station 5 is in the list, so it is alive and the address is right; station 3 goes
             // unmentioned.
             d.liveStations = std::vector<int>{3, 5};
         },
         "station 5 answers the status request but not the request — is the station's loader "
         "running?"},
        {"the live list found nobody, the line brought line errors",
         [](JobDiagnosis& d) {
             // An empty list means that the search ran and found nobody, unlike no list at all.
             // The single error also checks the singular "1 line error".
             d.liveStations = std::vector<int>{};
             d.census.lineErrors = 1;
         },
         "1 line error and no telegram — wrong speed or parity? try --scan=all"},
        {"only our own echo", [](JobDiagnosis& d) { d.census.echoes = 9; },
         "the line stayed silent but for the echo of our requests — check the cable, A/B, the "
         "adapter's RS-485 direction and the station's power"},
    };
    for (const Case& c : cases) {
        // A fresh job for each case, so no observation leaks into the next.
        JobDiagnosis d = Base();
        c.line(d);
        // The text is in code page 1250, while the expected strings, dash included, are UTF-8.
        EXPECT_EQ(Cp1250ToUtf8(DiagnosisText(d)), head + c.cause) << c.name;
    }
}

TEST(Diagnosis, StatusLineShowsItAndTheTipKeepsTheFailure) {
    // The trailing blank is deliberate: neither the status text nor the tip may keep it.
    const std::string failure(CP1250("Stanice neodpovídá "));
    const FailedStatus plain = JobFailedStatus(failure, std::nullopt);
    EXPECT_EQ(Cp1250ToUtf8(plain.text), "Přerušeno: Stanice neodpovídá");
    // With a diagnosis, the status text is the diagnosis alone, without "Přerušeno: ". The failure
    // moves to the tip's first line, with the diagnosis on the second.
    const FailedStatus told = JobFailedStatus(failure, Base());
    EXPECT_EQ(told.text, DiagnosisText(Base()));
    EXPECT_EQ(told.tip, std::string(CP1250("Stanice neodpovídá")) + "\n" + told.text);
}

}  // namespace
}  // namespace kovrin
