// The pseudo-terminal pair through posix_openpt; the slave's speed through termios2.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "fdrawline.h"
#include "ptypair.h"
#include "termios_device.h"  // LineSpeed

namespace kovrin {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) ThrowErrno("posix_openpt");
    char name[256];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        // The destructor does not run when the constructor throws, so each failure closes by hand
        // what is open so far. close can change errno, hence the copy that is put back for
        // ThrowErrno.
        const int e = errno;
        close(master_);
        errno = e;
        ThrowErrno("pseudo-terminal");
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        const int e = errno;
        close(master_);
        errno = e;
        ThrowErrno(slavePath_);
    }
    try {
        MakeRaw(slave_);
        MakeRaw(master_);
    } catch (...) {
        close(slave_);
        close(master_);
        throw;
    }
}

PtyPair::~PtyPair() {
    // Already -1 once TakeMaster has handed the master over.
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

std::unique_ptr<RawLine> PtyPair::TakeMaster() {
    // The -1 left behind keeps the destructor from closing a descriptor that the line now uses.
    return std::make_unique<FdRawLine>(std::exchange(master_, -1));
}

std::uint32_t PtyPair::SlaveSpeed() const {
    // Asks the slave, which the pair keeps open, so this still works after TakeMaster.
    return LineSpeed(slave_);
}

}  // namespace kovrin
