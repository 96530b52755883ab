// A pseudo-terminal pair in raw mode, for a program that plays the far end of a serial
// line: it serves the master, and a serial port user (the loader) opens the slave by its
// path.  The pair keeps the slave open as well, so that the user closing and reopening the
// port never leaves the master without a slave (reads would fail with EIO).
//
// POSIX systems only (ptypair_posix.cpp); on Windows, which has no pseudo-terminals,
// creating one throws (ptypair_win32.cpp).
//
// Thread contract: SlaveSpeed may be called from the thread that uses the master while
// the pair lives; the rest from the thread that owns the pair.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rawline.h"

namespace kovrin {

class PtyPair {
  public:
    PtyPair();  // throws kovrin::Exception
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    // The master as a raw line; call once.  The line may outlive the pair.
    std::unique_ptr<RawLine> TakeMaster();
    // The output speed the slave's user last set (a pseudo-terminal carries the speed,
    // though it sends at no speed at all); 0 when it cannot be read.
    std::uint32_t SlaveSpeed() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace kovrin
