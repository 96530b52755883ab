// A window sent as one block and its reply checked (engine/blocktransfer.h).
#include "engine/blocktransfer.h"

#include <string>

#include "engine/messages.h"
#include "engine/reply.h"
#include "engine/workerstate.h"
#include "platform/text.h"
#include "protocol/block.h"

namespace kovrin {

void BlockTransfer::Send(const MemoryWindow::View& window) {
    const EncodedBlock block =
        EncodeBlock(window.base, window.data, window.present, request_.payload);
    std::string& response = state_.response;
    response.clear();
    request_.functionCode = reply::kTextFunction;
    request_.serviceByte = reply::kTextService;

    const std::string digits = Hex(block.first, 6);
    state_.AddLog(std::string(block.sBlock ? msg::kSendingSBlock : msg::kSendingNBlock) + digits);
    std::uint8_t answer[reply::kBufferSize];
    int n = attempts_.Run(request_, static_cast<int>(block.size) + 2,
                          block.sBlock ? msg::kRepeatingSBlock : msg::kRepeatingNBlock, digits,
                          answer, /*noReply=*/false, ReplyLedger::Target::Block(block.first));

    n = reply::Trim(answer, n);
    reply::TakeText(answer, n, 3, response);
    state_.AddLog(std::string(msg::kBlockReply) + reply::LogText(response));
    // Accepted: a short text of 7 to 9 characters with a "*" somewhere in it.
    if (response.size() >= 7 && response.size() <= 9 && response.find('*') != std::string::npos) {
        WorkerCounters::Add(state_.counters.blocksSent);
        if (readBack_.on) sent_.Add(window.base, window.data, window.present);
        return;
    }
    reply::Fail(msg::kWrongBlockReply);
}

}  // namespace kovrin
