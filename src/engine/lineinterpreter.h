// The line interpreter: the lines of scripts, images and typed commands share one language
// (blank, expectation "!", include "#", comment ";", request without reply "~", S-records,
// and any other line, a request).  A file is run line by line; an image's records (S2, Intel
// HEX, or a raw binary's bytes) go into the memory window, every other line goes to the
// station as a text or reset request and its reply is checked.
//
// Application payloads handed to odesli (function code first):
//   text request    47 | F5 | text bytes | 0A             accepted reply: 07 F5 text...
//   reset request   63 | 0C | A4 01 AC 04 45 B9 05 00     accepted reply: 08 or 00 (SD1),
//                                                         or the short acknowledgement E5
//
// Thread contract: the worker's thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/attempts.h"

namespace kovrin {

class BlockTransfer;
class IntelHexImage;
class MemoryWindow;
struct FileEntry;
struct WorkerState;

// A raw binary counts a line of progress for every this many bytes.
inline constexpr std::size_t kBinaryLine = 16;

// Includes nest up to this depth; a deeper "#" line fails.
inline constexpr int kMaxIncludeDepth = 32;

class LineInterpreter {
  public:
    LineInterpreter(WorkerState& state, Attempts& attempts, MemoryWindow& window,
                    BlockTransfer& transfer)
        : state_(state), attempts_(attempts), window_(window), transfer_(transfer) {}

    // The start of a job: the includes may nest again.
    void StartJob() { nestingFailed_ = false; }
    // Runs a file of lines, or a raw binary; its lines count in the state's totalLines and
    // doneLines.  Catches every failure of the file: the file name, the zero-based line
    // index and the failure go in front of the state's failure.
    void RunFile(const std::string& name);
    // Runs one line; throws its failure.
    void DoLine(const std::string& line);

  private:
    // The image path: parses the record (ParseS2Record, which throws its rejection) and
    // places its bytes.
    void DoS2Record(const std::string& line);
    // One line of an Intel HEX image: its data placed where the image's addresses say.
    void DoIntelHexLine(IntelHexImage& image, const std::string& line);
    // A raw binary file job: the file read whole, refused when it reaches past 0xFFFFFF,
    // then placed from the entry's load address on, kBinaryLine bytes a line; `piece`
    // counts the lines done.  A binary without a load address fails.
    void RunBinary(const FileEntry& entry, std::size_t& piece);
    void RunInclude(const std::string& name);
    // Builds, sends and checks a text or reset request; `text` is the request text.  The
    // pending window goes first, then the read-back of what was sent.
    void SendRequest(const std::string& line, std::string_view text, bool noReply);

    WorkerState& state_;
    Attempts& attempts_;
    MemoryWindow& window_;
    BlockTransfer& transfer_;
    Request request_;
    int includeDepth_ = 0;  // "#" lines being run, nested
    bool inImage_ = false;  // the file being run is an S-record image (*.s24)
    // An include went past the nesting limit: every file of the job stops reading, so a file
    // that includes itself more than once does not run 2^depth times.
    bool nestingFailed_ = false;
};

}  // namespace kovrin
