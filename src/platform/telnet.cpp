/*
 * Builds the bytes a Telnet client sends and takes apart those it receives, with no I/O of its
 * own. Decoder::Feed sorts incoming bytes into data and events; the verb and option of a
 * negotiation event suit Options::Answer, whose result is the reply to send. Start marks its
 * requests as Asked, which lets Answer tell a reply from the server's own offer, so Start has to
 * come first. Decoder and Options hold the state of one connection.
 */
#include "platform/telnet.h"

namespace kovrin::telnet {

void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == kIac) out.push_back(kIac);
    }
}

// Walks the unescaped data and adds up its escaped size. For data 41 FF 42 and sent = 2, 41 brings
// used to 1 and FF to 3, past the limit, so the result is 1: a half-sent IAC pair does not count.
std::size_t DataBytesSent(std::span<const std::uint8_t> data, std::size_t sent) {
    std::size_t used = 0, whole = 0;
    for (std::uint8_t b : data) {
        used += b == kIac ? 2 : 1;
        if (used > sent) break;
        ++whole;
    }
    return whole;
}

std::array<std::uint8_t, 3> Negotiation(std::uint8_t verb, std::uint8_t option) {
    return {kIac, verb, option};
}

std::vector<std::uint8_t> ComPortCommand(std::uint8_t command,
                                         std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out = {kIac, kSb, kComPort};
    const std::uint8_t code[] = {command};
    AppendEscaped(out, code);
    AppendEscaped(out, value);
    // The closing IAC SE is pushed raw; through AppendEscaped its IAC would be doubled and read as
    // a data byte.
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

std::vector<std::uint8_t> ComPortCommand(std::uint8_t command, std::uint8_t value) {
    const std::uint8_t v[] = {value};
    return ComPortCommand(command, v);
}

std::vector<std::uint8_t> SetBaudRate(std::uint32_t baud) {
    // 9600 is 0x2580 and gives 00 00 25 80. Any FF among the four is doubled later, in
    // ComPortCommand.
    const std::uint8_t v[] = {
        static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
        static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    return ComPortCommand(kSetBaudRate, v);
}

// Appends to data and events without clearing them, so the caller empties both between calls if it
// wants only the new part.
void Decoder::Feed(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data,
                   std::vector<Event>& events) {
    for (std::uint8_t b : in) {
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data.push_back(b);
                break;
            case State::Iac:
                if (b == kIac) {
                    data.push_back(kIac);
                    state_ = State::Data;
                } else if (b == kWill || b == kWont || b == kDo || b == kDont || b == kSb) {
                    verb_ = b;
                    state_ = State::Option;
                } else {
                    // An IAC SE with no subnegotiation open also ends up here, as a plain Command
                    // event.
                    events.push_back({Event::Kind::Command, b, 0, {}});
                    state_ = State::Data;
                }
                break;
            case State::Option:
                if (verb_ == kSb) {
                    sub_.clear();
                    sub_.push_back(b);  // the option
                    state_ = State::Sub;
                } else {
                    events.push_back({Event::Kind::Negotiation, verb_, b, {}});
                    state_ = State::Data;
                }
                break;
            case State::Sub:
                // The limit is kMaxSub + 1 because sub_ starts with the option byte. Excess bytes
                // are dropped but still scanned, so the closing IAC SE is found.
                if (b == kIac)
                    state_ = State::SubIac;
                else if (sub_.size() < kMaxSub + 1)
                    sub_.push_back(b);
                break;
            case State::SubIac:
                if (b == kSe) {
                    // front() is valid because the Option state stored the option before entering
                    // Sub.
                    Event e{Event::Kind::Subnegotiation, kSb, sub_.front(), {}};
                    e.value.assign(sub_.begin() + 1, sub_.end());
                    events.push_back(std::move(e));
                    state_ = State::Data;
                } else if (b == kIac) {
                    if (sub_.size() < kMaxSub + 1) sub_.push_back(kIac);
                    state_ = State::Sub;
                } else {
                    // Any other command inside a subnegotiation breaks it: it is dropped.
                    state_ = State::Data;
                }
                break;
        }
    }
}

bool Options::WantLocal(std::uint8_t option) const {
    return option == kBinary || option == kSuppressGoAhead || (comPort_ && option == kComPort);
}

bool Options::WantRemote(std::uint8_t option) const {
    return option == kBinary || option == kSuppressGoAhead;
}

// Gives five requests (15 bytes) with the com port option, four (12 bytes) without.
std::vector<std::uint8_t> Options::Start() {
    std::vector<std::uint8_t> out;
    const auto add = [&out](std::uint8_t verb, std::uint8_t option) {
        const auto n = Negotiation(verb, option);
        out.insert(out.end(), n.begin(), n.end());
    };
    for (std::uint8_t option : {kComPort, kBinary, kSuppressGoAhead}) {
        if (!WantLocal(option)) continue;
        local_[option] = State::Asked;
        add(kWill, option);
    }
    for (std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        remote_[option] = State::Asked;
        add(kDo, option);
    }
    return out;
}

// Replies to a wanted option only when its state leaves No or Yes; a repeated DO in state Yes gets
// silence, which prevents loops.
std::vector<std::uint8_t> Options::Answer(std::uint8_t verb, std::uint8_t option) {
    std::vector<std::uint8_t> out;
    const auto reply = [&out, option](std::uint8_t answer) {
        const auto n = Negotiation(answer, option);
        out.assign(n.begin(), n.end());
    };
    State& local = local_[option];
    State& remote = remote_[option];
    switch (verb) {
        case kDo:
            if (!WantLocal(option)) {
                reply(kWont);
            } else if (local != State::Yes) {
                // An answer to our WILL needs none; an offer of the server's own is agreed to.
                if (local == State::No) reply(kWill);
                local = State::Yes;
            }
            break;
        case kDont:
            // Set in any state, so a DONT that withdraws an earlier agreement counts as refusal
            // too; nothing resets it.
            if (option == kComPort && comPort_) comPortRefused_ = true;
            // In state Asked the DONT is itself the answer to our WILL, so nothing is sent back.
            if (local == State::Yes) reply(kWont);
            local = State::No;
            break;
        case kWill:
            if (!WantRemote(option)) {
                reply(kDont);
            } else if (remote != State::Yes) {
                if (remote == State::No) reply(kDo);
                remote = State::Yes;
            }
            break;
        case kWont:
            if (remote == State::Yes) reply(kDont);
            remote = State::No;
            break;
        default:
            break;
    }
    return out;
}

}  // namespace kovrin::telnet
