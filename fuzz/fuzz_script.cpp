// Script text into lines, and each line through the line interpreter.
//
// Input: one byte that sets a chunk size, then the text of a script file.
//  1. SplitLines, the streaming LineScanner fed the text in chunks of that size (a CR at
//     the end of one chunk and an LF at the start of the next is the classic trap) and the
//     reference split below must give the same lines.
//  2. Each line (at most 64) runs through the worker's LineInterpreter::DoLine; its port is never
//     opened but whose channel 1 is: what it sends lands in txQueue, where a responder
//     thread takes it and queues the reply the model planned for it.  An include line is redirected
//     to one of two files of a scratch folder: an empty one, or one that includes itself (the
//     nesting limit must stop it).  For every line the telegrams sent, the replies taken, the
//     response and the failure text must be what the line language says.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/protokol.h"
#include "engine/workerparts.h"
#include "fuzz_model.h"
#include "platform/exception.h"
#include "platform/linefile.h"
#include "platform/text.h"
#include "protocol/blockdecode.h"

namespace {

using namespace kovrin;
using namespace kovrin::fuzz;

constexpr std::size_t kMaxLines = 64;

// One port object and one run log for the whole run, and new worker parts for each input
// (a new window, response and ledger; and a nesting limit that the input before reached is
// forgotten).
struct Rig {
    Tucom port;
    RunLog log;
    std::string dir;
    std::string emptyFile, selfFile;
    Rig() {
        port.otevrikanal(1, 100, 127);
        char pattern[] = "/tmp/kovrin-fuzz-script-XXXXXX";
        dir = mkdtemp(pattern);
        emptyFile = dir + "/empty";
        selfFile = dir + "/self";
        std::ofstream(emptyFile, std::ios::binary).flush();
        std::ofstream(selfFile, std::ios::binary) << "#" << selfFile << "\r\n";
    }
    ~Rig() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// ---- reference split --------------------------------------------------------------------

// CR, LF and CR LF end a line (LF CR is two breaks); a NUL ends the text; a last line
// without a break counts; a final break adds no empty line.
std::vector<std::string> RefSplit(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> Chunked(std::string_view text, std::size_t chunk) {
    std::size_t at = 0;
    LineScanner scanner([&]() -> std::string_view {
        const std::string_view piece = text.substr(std::min(at, text.size()), chunk);
        at += piece.size();
        return piece;
    });
    std::vector<std::string> lines;
    std::string line;
    while (scanner.Next(line)) lines.push_back(line);
    return lines;
}

// ---- the line language ------------------------------------------------------------------

enum class Kind { Blank, Expectation, Include, Comment, S2, NoWait, Request };

Kind KindOf(const std::string& line) {
    if (line.empty()) return Kind::Blank;
    switch (line[0]) {
        case '!':
            return Kind::Expectation;
        case '#':
            return Kind::Include;
        case ';':
            return Kind::Comment;
        case '~':
            return Kind::NoWait;
        default:
            break;
    }
    if (line.size() >= 12 && line[0] == 'S' && line[1] == '2') return Kind::S2;
    return Kind::Request;
}

// Reply texts the station gives, picked by the line; what the response becomes from each
// (trailing bytes up to 0x20 dropped, the text ends at a NUL).
struct Canned {
    std::string_view sent;
    std::string_view response;
};
constexpr Canned kReplies[] = {{"ok *", "ok *"},
                               {"?ERR", "?ERR"},
                               {"done!", "done!"},
                               {"plain", "plain"},
                               {"", ""},
                               {" sp ace \r\n\t ", " sp ace"},
                               {std::string_view("a\0b", 3), "a"},
                               {"*012345", "*012345"}};

const Canned& ReplyFor(const std::string& line) {
    std::size_t h = line.size();
    for (unsigned char c : line) h = h * 31 + c;
    return kReplies[h % std::size(kReplies)];
}

struct Expected {
    std::vector<Bytes> sent;  // payloads; a block is marked by the single byte 'B'
    std::vector<WindowModel::Block> blocks;
    std::string failure;
};

struct Model {
    std::string response;
    WindowModel window;
    // The reply to a "~" request waits in channel 1 until the next telegram's first
    // attempt settles the line.
    bool replyWaiting = false;

    // The pending window goes out ahead of any request; its reply is planned.
    void Flush(Responder& station, Expected& e) {
        if (!window.base) return;
        window.Flush();
        // The block's reply is the response until the next request.
        response = payload::BlockAcceptedText(window.sent.back().first);
        e.sent.push_back({'B'});
        e.blocks.push_back(window.sent.back());
        station.PlanBlockEcho();
        replyWaiting = false;
    }

    void Request(Responder& station, const std::string& line, std::string_view text, bool noWait,
                 Expected& e) {
        Flush(station, e);
        response.clear();
        replyWaiting = false;  // the line is settled before the request is even built
        const bool reset = text == "rpl2" || text == "RPL2";
        Bytes payload;
        if (reset) {
            payload = {0x63, 0x0C, 0xA4, 0x01, 0xAC, 0x04, 0x45, 0xB9, 0x05, 0x00};
        } else {
            if (text.size() + 3 > 247) {
                e.failure = std::string(CP1250("Tucom.odesli: Chybný parametr."));
                return;
            }
            payload = {0x47, 0xF5};
            payload.insert(payload.end(), text.begin(), text.end());
            payload.push_back(0x0A);
        }
        e.sent.push_back(payload);
        if (noWait) {
            // The station answers it all the same; the worker drops that reply unseen.
            station.Plan(TextReply(ReplyFor(line).sent));
            replyWaiting = true;
            response = "ok";
            return;
        }
        if (reset) {
            station.Plan(Bytes{0x08});
            response = "ok";
        } else {
            const Canned& reply = ReplyFor(line);
            station.Plan(TextReply(reply.sent));
            response = reply.response;
        }
        if (response.find_first_of("!?") != std::string::npos) {
            e.failure = std::string(CP1250("Negativní odpověď"));
        } else if (line.size() >= 12 && line[0] == 'S' && line[1] == '8' &&
                   response.find('*') == std::string::npos) {
            e.failure = std::string(CP1250("Nesprávná odezva: ")) + response;
        }
    }

    Expected Line(Responder& station, const std::string& line) {
        Expected e;
        switch (KindOf(line)) {
            case Kind::Blank:
            case Kind::Comment:
                break;
            case Kind::Expectation: {
                const std::string rest = line.substr(1, 200);
                if (rest.empty() || response.find(rest) == std::string::npos)
                    e.failure = std::string(CP1250("Nesprávná odpověď: ")) + response;
                break;
            }
            case Kind::Include:
                response.clear();  // every file starts with an empty response
                break;
            case Kind::S2: {
                const RecordVerdict v = ReadRecord(line);
                e.failure = v.failure;
                for (std::size_t k = 0; v.ok && k < v.data.size(); ++k) {
                    const std::uint32_t a = v.address + static_cast<std::uint32_t>(k);
                    if (window.Changes(a)) Flush(station, e);
                    window.Put(a, v.data[k]);
                }
                break;
            }
            case Kind::NoWait:
                Request(station, line, std::string_view(line).substr(1, 200), true, e);
                break;
            case Kind::Request:
                Request(station, line, line, false, e);
                break;
        }
        return e;
    }
};

void Check(const std::string& line, const Expected& e, const std::vector<Bytes>& sent,
           const std::string& failure) {
    Expect(failure == e.failure, "the line passes or fails as it should",
           "line: " + line + "\ngot: " + failure + "\nwant: " + e.failure);
    Expect(sent.size() == e.sent.size(), "telegrams sent for the line", "line: " + line);
    std::size_t block = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (e.sent[i] != Bytes{'B'}) {
            Expect(sent[i] == e.sent[i], "request bytes", "line: " + line);
            continue;
        }
        Expect(sent[i].size() > 2 && sent[i][0] == 0x47 && sent[i][1] == 0xF5, "a block request");
        const auto decoded =
            DecodeBlock(std::span<const std::uint8_t>(sent[i].data() + 2, sent[i].size() - 2));
        Expect(decoded.status == DecodedBlock::Status::Ok &&
                   decoded.sBlock == e.blocks[block].sBlock &&
                   decoded.first == e.blocks[block].first,
               "the pending window goes out as its block", "line: " + line);
        ++block;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Rig& rig = TheRig();
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<std::string> lines = SplitLines(text);
    Expect(lines == RefSplit(text), "SplitLines follows the line rules");
    Expect(lines == Chunked(text, 1 + data[0] % 16), "the streaming scanner splits alike");

    while (rig.log.Count() > 0) rig.log.DeleteLast();
    WorkerParts worker(rig.log, rig.port);
    worker.attempts.SetWaitPolls(50);  // replies come at once; a generous wait for a loaded machine
    worker.attempts.SetRetries(1);
    Responder station(rig.port);
    Model model;
    bool nestingFailed = false;
    for (std::size_t i = 0; i < lines.size() && i < kMaxLines; ++i) {
        std::string line = lines[i];
        const bool include = !line.empty() && line[0] == '#';
        if (include) line = "#" + (line.size() > 1 && (line[1] & 1) ? rig.selfFile : rig.emptyFile);

        const Expected e = model.Line(station, line);
        std::string failure;
        try {
            worker.lines.DoLine(line);
        } catch (const Exception& ex) {
            failure = ex.Message();
        }
        const std::vector<Bytes> sent = station.TakeSent();
        Expect(rig.port.channel(1).rxQueue.Count() == (model.replyWaiting ? 1 : 0),
               "every reply was taken but that of a \"~\" request", "line: " + line);
        Check(line, e, sent, failure);
        Expect(worker.state.response == model.response, "response after the line",
               "line: " + line + "\ngot: " + worker.state.response + "\nwant: " + model.response);
        if (include && line.substr(1) == rig.selfFile && !nestingFailed) {
            Expect(worker.state.failure.find(CP1250("Příliš hluboké vnoření souborů")) !=
                       std::string::npos,
                   "a file that includes itself is stopped");
            nestingFailed = true;
        } else if (include) {
            // An empty file; or, past the nesting limit, a file that is no longer read.
            Expect(worker.state.failure.empty(), "an include that runs nothing fails nothing");
        }
        worker.state.failure.clear();
    }
    rig.port.channel(1).rxQueue.vyprazdni();
    rig.port.txQueue().vyprazdni();
    return 0;
}
