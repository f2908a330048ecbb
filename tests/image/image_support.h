// Shared by the image tests: where the image is, and what to do without it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef KESTO_IMAGE_BUILT
#define KESTO_IMAGE_BUILT 0
#define KESTO_IMAGE_PATH ""
#endif

// Without clang and lld-link there is no image: a developer's run skips the
// test, a CI run fails it, so a CI machine without the tools cannot pass.
#define REQUIRE_DRIVER_IMAGE()                                                      \
  do {                                                                              \
    if (!KESTO_IMAGE_BUILT) {                                                       \
      if (std::getenv("CI") != nullptr) FAIL() << "asf-driver.efi was not built";   \
      GTEST_SKIP() << "asf-driver.efi was not built (clang++ or lld-link missing)"; \
    }                                                                               \
  } while (0)
