// The line interpreter on the worker's parts, with no thread and a port object that is not
// open: a line that goes to the station logs its request and fails at odesli, so each
// line's way (stored, sent, checked, ignored) shows in its failure and its log.
#include "engine/lineinterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/protokol.h"
#include "engine/workerparts.h"
#include "link/messages.h"
#include "link/ucom.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace kovrin {
namespace {

class LineInterpreterTest : public testing::Test {
  protected:
    std::string FailureOf(const std::string& line) {
        try {
            parts.lines.DoLine(line);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    std::vector<std::string> Log() const { return log.Lines(); }

    RunLog log;
    Tucom port;
    WorkerParts parts{log, port};
};

std::string BadLine(const std::string& line) {
    return std::string(msg::kBadLine) + line;
}

std::string Sending(const std::string& line) {
    return std::string(msg::kSendingCommand) + QuoteLine(line);
}

TEST_F(LineInterpreterTest, EachKindOfLineTakesItsWay) {
    struct Case {
        const char* line;
        std::string failure;           // empty: the line passed
        std::vector<std::string> log;  // what it logged
    };
    const std::string closed(msg::kChannelNotOpen);
    const Case cases[] = {
        {"", "", {}},
        {";S20701230511223369", "", {}},
        {"!", std::string(msg::kWrongReply), {}},  // an empty expectation never holds
        {"!*", std::string(msg::kWrongReply), {}},
        {"W7003FC<060705", closed, {Sending("W7003FC<060705")}},
        {"~W7003FC<060705", closed, {Sending("~W7003FC<060705")}},
        {"rpl2", closed, {Sending("rpl2")}},
        // Outside an image only an S2 line of 12 characters or more is a record; the rest
        // go out as requests, as they are.
        {"S2070123051", closed, {Sending("S2070123051")}},
        {" S20701230511223369", closed, {Sending(" S20701230511223369")}},
        {"s20701230511223369", closed, {Sending("s20701230511223369")}},
        {"S804000000FB", closed, {Sending("S804000000FB")}},
        // Records: parsed, and stored only when whole.
        {"S20701230511223369", "", {}},
        {"S207fffffd010203f7", "", {}},
        {"S2041234565F", "", {}},  // count 4: no data
        {"S20701230511223368", BadLine("S20701230511223368"), {}},
        {"S20701230511223369 ", BadLine("S20701230511223369 "), {}},
        {"S2070123051122336", BadLine("S2070123051122336"), {}},
        {"S20501230511223369", BadLine("S20501230511223369"), {}},
        {"S2070123G511223369", "'0x0123G5' is not a valid integer value", {}},
        {"S2Z701230511223369", "'0xZ7' is not a valid integer value", {}},
        {"S2070123051122336X", "'0x6X' is not a valid integer value", {}},
        {"S207FFFFFE010203F6", BadLine("S207FFFFFE010203F6"), {}},  // past 0xFFFFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WorkerParts fresh{log, port};
        while (log.Count() > 0) log.DeleteLast();
        std::string failure;
        try {
            fresh.lines.DoLine(c.line);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
        EXPECT_EQ(failure.empty(), c.failure.empty());
        EXPECT_EQ(log.Lines(), c.log);
    }
}

TEST_F(LineInterpreterTest, RecordsGoIntoTheWindowAndARejectedOneStoresNothing) {
    EXPECT_EQ(FailureOf("S20701230511223369"), "");
    EXPECT_EQ(parts.state.counters.dataBytes.load(), 3u);
    EXPECT_NE(FailureOf("S20701230511223368"), "");
    EXPECT_NE(FailureOf("S205FFFFFFAB5G"), "");
    EXPECT_EQ(parts.state.counters.dataBytes.load(), 3u);
    // The window holds the first record only: one s-block from 0x012305, which the closed
    // channel refuses.
    EXPECT_EQ(FailureOf("S205FFFFFFAB52"), std::string(msg::kChannelNotOpen));
    EXPECT_EQ(Log(), std::vector<std::string>{std::string(msg::kSendingSBlock) + "012305"});
}

TEST_F(LineInterpreterTest, AFailedFlushKeepsThePendingWindowForTheNextTry) {
    // Two bytes for window 0xFF80, then 0x10000 needs a flush, which the closed channel
    // refuses: the rest of the record is dropped, the window stays pending.
    EXPECT_EQ(FailureOf("S20800FFFE01020304F0"), std::string(msg::kChannelNotOpen));
    EXPECT_EQ(FailureOf("W1"), std::string(msg::kChannelNotOpen));  // a request sends it first
    const std::string block = std::string(msg::kSendingSBlock) + "00FFFE";
    EXPECT_EQ(Log(), (std::vector<std::string>{block, block}));
}

}  // namespace
}  // namespace kovrin
