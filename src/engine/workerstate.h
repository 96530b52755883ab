// What the worker's roles share: the run log, the job's stop and warning flags, the running
// totals, the station's last response and the job's failure text.  ThDo owns one and shows
// its fields to the console; the line interpreter, the memory window's block transfer and
// the attempt loop each hold a reference to it.
//
// Thread contract:
//  - The atomic fields may be read on any thread.  The console's thread sets stopRequested,
//    warning and logCount as ThDo's header says; everything else is set on the worker's
//    thread.
//  - response and failure are touched by the worker's thread while a job runs and by the
//    console's only while the worker is suspended.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/messages.h"
#include "engine/protokol.h"
#include "engine/reply.h"
#include "platform/datetime.h"
#include "platform/exception.h"

namespace kovrin {

// Running totals since start-up, for the progress display and a run's summary.  The lines
// are the job's; the others only grow (relaxed: nothing is ordered by them).
struct WorkerCounters {
    std::atomic<std::int32_t> totalLines{0};
    std::atomic<std::int32_t> doneLines{0};
    std::atomic<std::uint64_t> dataBytes{0};     // of the records placed in the window
    std::atomic<std::uint64_t> blocksSent{0};    // blocks the station accepted
    std::atomic<std::uint64_t> repeats{0};       // attempts after the first
    std::atomic<std::uint64_t> lateDropped{0};   // late replies dropped and logged
    std::atomic<std::uint64_t> lineErrors{0};    // line errors logged
    std::atomic<std::uint64_t> unsureJobs{0};    // jobs whose count of replies was unsure
    std::atomic<std::uint64_t> noiseReports{0};  // "Šum na lince" lines
    std::atomic<std::uint64_t> unrecognised{0};  // "Nerozpoznaná odezva" lines

    static void Add(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }
};

struct WorkerState {
    WorkerState(RunLog& log, std::function<DateTimeText()> dateTime)
        : protokol(log), logCount(log.Count()), clock(std::move(dateTime)) {}

    // Appends one line to the run log, then raises logCount.
    void AddLog(std::string_view text) {
        protokol.Add(text);
        logCount.fetch_add(1);
    }
    // Throws "Zastaven." once a stop has been asked for.
    void CheckStop() const {
        if (stopRequested.load()) throw Exception(std::string(msg::kStopped));
    }
    // Runs work; any failure it throws goes in front of the job's failure.
    template <typename Work>
    void Guarded(Work work) {
        try {
            work();
        } catch (...) {
            failure = reply::CurrentFailureText() + " " + failure;
        }
    }
    // The date and time as the run log gives them: "date time".
    std::string Stamp() const {
        const DateTimeText now = clock();
        return now.date + " " + now.time;
    }

    RunLog& protokol;
    std::atomic<std::int32_t> logCount;
    std::atomic<bool> warning{false};
    std::atomic<bool> stopRequested{false};
    WorkerCounters counters;
    // The text of the station's last response (a request's or a block's).
    std::string response;
    // The job's failure text, empty while it goes well; each failure goes in front.
    std::string failure;
    // The file of the failure's newest "Soubor:" entry, by its system name (the text shows
    // it in code page 1250, which may have lost letters): what reopens it to quote a line.
    std::string failureFile;
    // Called on the worker's thread.
    const std::function<DateTimeText()> clock;
};

}  // namespace kovrin
