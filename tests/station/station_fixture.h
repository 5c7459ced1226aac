// A record on a fresh bench root, with the station services recording what the
// station code asks of the other subsystems.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "core/works.h"
#include "support/fresh_works.h"

namespace station_test {

struct Calls {
  std::vector<int32_t> queued;  // drained from the command ring by queued()
  std::vector<std::string> labels;
  int restored = 0;
};

inline Calls* calls = nullptr;

class StationTest : public ::testing::Test, public testing_support::FreshWorks {
 protected:
  StationTest() {
    calls = &rec;
    Services& s = w.services;
    s.labelChanged = [](Works&, StationLabel l, const char* text) {
      calls->labels.push_back(std::to_string(l) + ":" + (text != nullptr ? text : "-"));
    };
    s.RestoreWorkImage = [](Works&) { ++calls->restored; };
  }
  ~StationTest() override { calls = nullptr; }

  // What the station code has put on the amplifier's command ring so far.
  std::vector<int32_t>& queued() {
    int32_t state;
    while (PopCmdLinear(w, state)) rec.queued.push_back(state);
    return rec.queued;
  }

  std::string traceText() { return root.platform().traceText(); }
  std::string logText() {
    std::string all;
    for (const std::string& l : root.platform().logLines()) all += l + "\n";
    return all;
  }

  Calls rec;
};

}  // namespace station_test
