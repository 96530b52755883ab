# libgcrypt and libgpg-error, for the digests and signatures of the run log
# (src/platform/digest.h, crypto.h): Debian's libgcrypt20-dev on Linux, and
# libgcrypt-mingw-w64-dev (with libgpg-error-mingw-w64-dev) for the Windows cross build,
# which links both statically like the rest of its runtime.  Target: kovrin_gcrypt.
if(WIN32)
  find_library(KOVRIN_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(KOVRIN_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
else()
  find_library(KOVRIN_GCRYPT_LIBRARY NAMES gcrypt REQUIRED)
  find_library(KOVRIN_GPG_ERROR_LIBRARY NAMES gpg-error REQUIRED)
endif()
find_path(KOVRIN_GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)

add_library(kovrin_gcrypt INTERFACE)
target_include_directories(kovrin_gcrypt SYSTEM INTERFACE ${KOVRIN_GCRYPT_INCLUDE_DIR})
target_link_libraries(kovrin_gcrypt INTERFACE ${KOVRIN_GCRYPT_LIBRARY} ${KOVRIN_GPG_ERROR_LIBRARY})
if(WIN32)
  # What the static libgpg-error and libgcrypt call in the system.
  target_link_libraries(kovrin_gcrypt INTERFACE ws2_32 advapi32)
endif()
