// The desk's API over arbitrary request bodies: the first byte picks the
// control, the rest is the body. Every answer is a status the API names and
// a JSON object; a refusal ("error") leaves the desk's settings as they were.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench.h"
#include "core/works.h"
#include "desk/desk.h"
#include "fuzz_support.h"
#include "stand_in_services.h"

namespace {

struct Station {
  // The bench's peers are not started: the controls that need them are
  // still checked whole before they answer 503.
  static sim::BenchOptions options() {
    sim::BenchOptions o;
    o.root = fuzz::Root() + "/desk";
    return o;
  }
  Station() : bench(options()), desk(bench, works) {}
  Works works{sim::StandInServices()};
  sim::Bench bench;
  sim::Desk desk;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Station* station = new Station();
  if (size == 0) return 0;
  const char* const controls[] = {"keyboard", "transceiver", "antenna", "board",
                                  "heat",     "network",     "nothing"};
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string before = station->desk.state();
  sim::Desk::Outcome out;
  if (data[0] % 8 == 7) {
    out = station->desk.buttons(data[0] / 8 % 8, body);
  } else {
    out = station->desk.control(controls[data[0] % 8], body);
  }
  if (out.status != 200 && out.status != 400 && out.status != 404 && out.status != 503)
    std::abort();
  nlohmann::json reply = nlohmann::json::parse(out.body, nullptr, false);
  if (!reply.is_object()) std::abort();
  if (out.status != 200) {
    if (!reply.contains("error")) std::abort();
    // Only the live readings may differ; the settings stay.
    nlohmann::json a = nlohmann::json::parse(before),
                   b = nlohmann::json::parse(station->desk.state());
    for (const char* key : {"antenna", "heat", "network", "drive"})
      if (a[key] != b[key]) std::abort();
  }
  return 0;
}
