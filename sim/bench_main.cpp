// hfamp-bench: the controller on simulated hardware.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "bench.h"
#include "core/works.h"

namespace {

const char* const kUsage =
    "usage: hfamp-bench [--root DIR] [--speed N] [--http PORT] [--no-sim PEER]...\n"
    "                   [--board-120w] [--trace-board]\n"
    "                   [--antenna dipole20|dipole40|vertical|wire|50ohm]\n"
    "                   [--drive WATTS] [--rf HZ] [--rix HZ] [--ft817 HZ]\n"
    "                   [--lan TEXT] [--offer VERSIONS] [--getpack FILE] [--getpack2 FILE]\n"
    "                   [--help]\n"
    "PEER: board, transceiver, keyboard, cat or ft817. README.md tells the rest.\n";

}  // namespace

int main(int argc, char** argv) {
  sim::BenchOptions options;
  std::string error;
  if (!sim::ParseBenchOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "hfamp-bench: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Interrupt and terminate go to a thread of their own: every thread made
  // from here on inherits the blocked mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  sim::Bench bench(options);
  std::fprintf(stderr, "hfamp-bench: root %s\n", bench.platform().root().c_str());
  auto works = std::make_unique<Works>(sim::BenchServices());
  Works& w = *works;
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    pthread_setname_np(pthread_self(), "bench-signals");
    bool interrupted = false;
    int sig = 0;
    while (sigwait(&stops, &sig) == 0 && !ended) {
      if (sig == SIGINT && !interrupted) {
        // Ctrl-C: the controller's own shutdown, then the bench's.
        interrupted = true;
        std::fprintf(stderr,
                     "hfamp-bench: interrupted; the controller shuts down "
                     "(Ctrl-C again ends it at once)\n");
        w.proc.running = 0;
        continue;
      }
      // Terminate (or a second Ctrl-C) ends the program at once, as it
      // ends the controller on the amplifier; the device links go first.
      bench.removeLinks();
      std::fflush(nullptr);
      signal(sig, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
      raise(sig);
    }
  });
  int rc = bench.run(w);
  ended = true;
  pthread_kill(stopper.native_handle(), SIGINT);
  stopper.join();
  return rc;
}
