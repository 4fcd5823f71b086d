// Checks made with readers we did not write (psd-tools, ImageMagick, exiftool, Chromium, ...). A
// machine without such a reader skips the check and says which reader it lacks. Where the
// readers belong on the machine (scripts/install-packages installs them, and scripts/test sets
// QM_REQUIRE_OUTSIDE_READERS=1) a missing reader fails the test instead, so that no check is lost
// without a word.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool outsideReadersRequired() {
  const char* required = std::getenv("QM_REQUIRE_OUTSIDE_READERS");
  return required && std::strcmp(required, "1") == 0;
}

#if !defined(_WIN32)
// Debian's python3 with psd-tools (python3-psd-tools).
inline bool havePsdTools() { return std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") == 0; }
#endif

// Ends the test (or the void function it is in) for want of the named reader: skipped, or failed
// where the readers are required.
#define QM_SKIP_WITHOUT_READER(reader)                                                                  \
  do {                                                                                                  \
    if (outsideReadersRequired())                                                                       \
      GTEST_FAIL() << reader << " missing, though QM_REQUIRE_OUTSIDE_READERS=1 says this machine "      \
                   << "has the outside readers (scripts/install-packages)";                             \
    GTEST_SKIP() << reader << " missing (scripts/install-packages installs the outside readers)";       \
  } while (0)
