// The login's verdicts and the wait that grows with each refusal in a row.
#include "remote/login.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/works.h"
#include "platform/platform.h"
#include "support/fresh_works.h"

namespace {

class Login : public testing_support::FreshWorks, public testing::Test {
 protected:
  bool attempt(const std::string& text) {
    return CheckLogin(w, "10.0.0.9", reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
  }
};

TEST_F(Login, TheTextUpToItsZeroByteMustMatchWhole) {
  copyText(w.remote.Passphrase, "abc123");
  EXPECT_TRUE(attempt("abc123"));
  EXPECT_TRUE(attempt(std::string("abc123\0zz", 9)));
  for (const char* wrong : {"abc12", "abc1234", "ABC123", "", "abc123 "})
    EXPECT_FALSE(attempt(wrong));
  EXPECT_FALSE(attempt(std::string(200, 'a')));
}

// 1 s, doubling to 30 s; a good login starts the series again.
TEST_F(Login, WaitDoublesAfterEachRefusalUpTo30s) {
  copyText(w.remote.Passphrase, "abc123");
  for (int64_t expected : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    const int64_t before = monotonicMs();
    EXPECT_FALSE(attempt("nope"));
    // The wait runs from the refusal, on the controller's clock.
    EXPECT_GE(w.remote.nextLoginAtMs - before, expected);
    EXPECT_LE(w.remote.nextLoginAtMs - monotonicMs(), expected);
  }
  EXPECT_EQ(w.remote.refusedLogins, 7u);
  EXPECT_TRUE(attempt("abc123"));
  EXPECT_EQ(w.remote.refusedInRow, 0);
  EXPECT_FALSE(attempt("nope"));
  EXPECT_EQ(w.remote.refusedInRow, 1);
}

}  // namespace
