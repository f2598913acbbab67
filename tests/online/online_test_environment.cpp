// Every test here talks to loopback servers and the stand-in resolver's
// ".test" names directly, whatever proxy the machine names, and keeps away
// from the user's own preferences.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace {

class OnlineTestEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ::setenv("no_proxy", "127.0.0.1,localhost,test", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost,test", 1);
    ::setenv("XDG_CONFIG_HOME", config_.path.c_str(), 1);
  }

 private:
  t5::test::TempDir config_;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new OnlineTestEnvironment);

}  // namespace
