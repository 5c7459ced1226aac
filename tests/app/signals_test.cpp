#include <gtest/gtest.h>

#include <csignal>

#include "app/controller.h"

// Interrupt and terminate end the process at once; child status and I/O
// possible are left alone; the fault signals keep their default so that a
// fault still ends the process. Every other signal is caught and does
// nothing, without interrupting a read or a write in progress.
TEST(Signals, WhichAreCaughtAndWhichKeepTheirDefault) {
  // What the process had before: the default action, or the handler a
  // sanitizer put on the fault signals. Those must stay as they were.
  struct sigaction before[31] = {};
  for (int sig = 1; sig <= 30; ++sig) ASSERT_EQ(sigaction(sig, nullptr, &before[sig]), 0) << sig;
  InstallSignalHandlers();
  const int keepDefault[] = {SIGINT, SIGTERM, SIGCHLD, SIGIO,  SIGKILL, SIGSTOP,
                             SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGSEGV};
  for (int sig = 1; sig <= 30; ++sig) {
    bool byDefault = false;
    for (int d : keepDefault) byDefault |= d == sig;
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0) << sig;
    if (byDefault) {
      EXPECT_EQ(now.sa_handler, before[sig].sa_handler) << sig;
    } else {
      EXPECT_NE(now.sa_handler, SIG_DFL) << sig;
      EXPECT_NE(now.sa_handler, SIG_IGN) << sig;
      EXPECT_TRUE(now.sa_flags & SA_RESTART) << sig;
    }
  }
  // Caught signals really do nothing.
  raise(SIGHUP);
  raise(SIGPIPE);
  raise(SIGUSR1);
}
