// S2 records into the memory window, on a worker that is never started.  Its port object is
// not open, so a flush reaches odesli only where a case crosses a window, and fails there.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/messages.h"
#include "engine/protokol.h"
#include "engine/thdo.h"
#include "link/messages.h"
#include "link/ucom.h"
#include "platform/exception.h"

namespace kovrin {
namespace {

std::string FailureOf(ThDo& worker, const std::string& line) {
    try {
        worker.DoS2Record(line);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

std::string BadLine(const std::string& line) {
    return std::string(msg::kBadLine) + line;
}

class RecordTest : public testing::Test {
  protected:
    bool Present(int i) const { return (worker.presentMap()[i >> 3] >> (i & 7)) & 1; }
    int PresentCount() const {
        int n = 0;
        for (int i = 0; i < 128; ++i) n += Present(i);
        return n;
    }

    RunLog log;
    Tucom port;
    ThDo worker{log, port};
};

TEST_F(RecordTest, ValidRecordOpensItsWindow) {
    EXPECT_EQ(FailureOf(worker, "S20701230511223369"), "");
    EXPECT_TRUE(worker.windowPending());
    EXPECT_EQ(worker.windowBase(), 0x12300);
    EXPECT_EQ(worker.presentMap()[0], 0xE0);
    EXPECT_EQ(PresentCount(), 3);
    EXPECT_EQ(worker.windowData()[5], 0x11);
    EXPECT_EQ(worker.windowData()[6], 0x22);
    EXPECT_EQ(worker.windowData()[7], 0x33);
    EXPECT_EQ(worker.windowData()[8], 0xFF);  // absent bytes hold 0xFF
    EXPECT_EQ(log.Count(), 0);                // nothing sent
}

struct Case {
    const char* line;
    std::string failure;  // empty: accepted
};

TEST_F(RecordTest, RejectedRecordsStoreNothing) {
    const Case cases[] = {
        {"S20701230511223368", BadLine("S20701230511223368")},    // checksum
        {"S20701230511223369 ", BadLine("S20701230511223369 ")},  // trailing blank
        {" S20701230511223369", BadLine(" S20701230511223369")},  // leading blank
        {"S2070123051122336", BadLine("S2070123051122336")},      // one character short
        {"S20501230511223369", BadLine("S20501230511223369")},    // count disagrees
        {"S2070123051", BadLine("S2070123051")},                  // shorter than 12
        {"S10701230511223369", BadLine("S10701230511223369")},    // not S2
        {"s20701230511223369", BadLine("s20701230511223369")},    // lower-case mark
        {"S2070123G511223369", "'0x0123G5' is not a valid integer value"},
        {"S2Z701230511223369", "'0xZ7' is not a valid integer value"},  // address first
        {"S2070123051122336X", "'0x6X' is not a valid integer value"},
        {"S207FFFFFE010203F6", BadLine("S207FFFFFE010203F6")},  // runs past 0xFFFFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FailureOf(worker, c.line), c.failure);
        EXPECT_FALSE(worker.windowPending());
        EXPECT_EQ(PresentCount(), 0);
    }
}

TEST_F(RecordTest, AcceptedEdgeRecords) {
    // Lower-case digits.
    EXPECT_EQ(FailureOf(worker, "S207fffffd010203f7"), "");
    EXPECT_EQ(worker.windowBase(), 0xFFFF80);
    EXPECT_EQ(worker.windowData()[0x7D], 1);
    EXPECT_EQ(worker.windowData()[0x7F], 3);
    // The very last address still fits 24 bits; the same window takes it.
    EXPECT_EQ(FailureOf(worker, "S205FFFFFFAB52"), "");
    EXPECT_EQ(worker.windowData()[0x7F], 0xAB);  // written twice: the later value
    EXPECT_EQ(PresentCount(), 3);
    // Count 4: no data, nothing stored, nothing sent.
    EXPECT_EQ(FailureOf(worker, "S2041234565F"), "");
    EXPECT_EQ(worker.windowBase(), 0xFFFF80);
    EXPECT_EQ(log.Count(), 0);
}

TEST_F(RecordTest, WindowZeroIsPendingLikeAnyOther) {
    EXPECT_EQ(FailureOf(worker, "S206000010DEAD5E"), "");
    EXPECT_TRUE(worker.windowPending());
    EXPECT_EQ(worker.windowBase(), 0);
    EXPECT_EQ(worker.windowData()[0x10], 0xDE);
    EXPECT_EQ(worker.windowData()[0x11], 0xAD);
}

TEST_F(RecordTest, FailedFlushKeepsThePendingWindowAndDropsTheRest) {
    // Two bytes for window 0xFF80, then 0x10000 needs a flush, which the closed channel
    // refuses.
    EXPECT_EQ(FailureOf(worker, "S20800FFFE01020304F0"), std::string(msg::kChannelNotOpen));
    EXPECT_TRUE(worker.windowPending());
    EXPECT_EQ(worker.windowBase(), 0xFF80);
    EXPECT_EQ(PresentCount(), 2);
    EXPECT_EQ(worker.windowData()[0x7E], 1);
    EXPECT_EQ(worker.windowData()[0x7F], 2);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Line(0), std::string(msg::kSendingSBlock) + "00FFFE");
}

}  // namespace
}  // namespace kovrin
