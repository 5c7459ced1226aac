// What waking alone costs on this machine: a process that does nothing but
// wake RATE times a second, for SECONDS, and then prints the share of one
// core it used. idle_cpu.sh runs it beside the bench at the controller's
// own count of wake-ups, so that the controller's figure can be read
// against the least any program waking as often could cost.
//   wake_floor RATE SECONDS
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wake_floor RATE SECONDS\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const double seconds = std::atof(argv[2]);
  if (!(rate > 0 && rate <= 100000 && seconds > 0)) {
    std::fprintf(stderr, "wake_floor: RATE must be 0 < RATE <= 100000 and SECONDS above 0\n");
    return 2;
  }
  const long periodNs = static_cast<long>(1e9 / rate);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long wakes = static_cast<long>(rate * seconds);
  for (long i = 0; i < wakes; ++i) {
    next.tv_nsec += periodNs;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const double cpu =
      u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  std::printf("%.2f\n", 100.0 * cpu / seconds);
  return 0;
}
