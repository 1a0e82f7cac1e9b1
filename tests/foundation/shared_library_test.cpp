#include "foundation/shared_library.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// What an entry holds before Resolve, so that its null afterwards is Resolve's.
double SharedLibraryStandIn(double X) {
  return X;
}

// libm is part of the C library's own package: every Linux system has it.
TEST(SharedLibrary, ResolvesAnEntryThatCanBeCalled) {
  TSharedLibrary library("libm.so.6");
  double (*cosine)(double) = nullptr;
  library.Resolve("cos", cosine);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.Error(), "");
}

// The callers resolve every entry and then report one reason: the first one stays.
TEST(SharedLibrary, AMissingLibraryOrEntryGivesANullEntryAndTheFirstReason) {
  // clang-format off
  struct Case { const char* SoName; const char* Entry; const char* Error; } cases[] = {
    {"libm.so.6",          "qor_no_such_entry", "libm.so.6 lacks qor_no_such_entry"},
    {"libqor_absent.so.1", "cos",               "libqor_absent.so.1: cannot open shared object file: "
                                                "No such file or directory"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SoName);
    TSharedLibrary library(c.SoName);
    double (*entry)(double) = &SharedLibraryStandIn;
    library.Resolve(c.Entry, entry);
    EXPECT_EQ(entry, nullptr);
    library.Resolve("qor_another_missing_entry", entry);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(library.Error(), c.Error);
  }
}

}  // namespace
}  // namespace qor
