// A record on a fresh bench root, with the station hooks recording what the
// station code asks of the other subsystems.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/works.h"
#include "support/test_root.h"

namespace station_test {

struct Calls {
  std::vector<int32_t> queued;
  std::vector<std::string> tune;  // "load b a" / "save b a" / "value"
  std::vector<int> started;       // thread kinds
  std::vector<std::string> labels;
  int restored = 0;
};

inline Calls* calls = nullptr;

class StationTest : public ::testing::Test {
 protected:
  StationTest() : works_(std::make_unique<Works>()), w(*works_) {
    InitGlobalVar(w);
    calls = &rec;
    StationHooks& h = w.stationHooks;
    h.queueCommand = [](Works&, int32_t s) { calls->queued.push_back(s); };
    h.loadTuneTable = [](Works&, int b, int a) {
      calls->tune.push_back("load " + std::to_string(b) + " " + std::to_string(a));
    };
    h.saveTuneTable = [](Works&, int b, int a) {
      calls->tune.push_back("save " + std::to_string(b) + " " + std::to_string(a));
    };
    h.loadTuneValue = [](Works&) { calls->tune.push_back("value"); };
    h.startLinkThread = [](Works&, ThreadKind k) { calls->started.push_back(k); };
    h.labelChanged = [](Works&, StationLabel l, const char* text) {
      calls->labels.push_back(std::to_string(l) + ":" + (text != nullptr ? text : "-"));
    };
    h.restoreWorkImage = [](Works&) { ++calls->restored; };
  }
  ~StationTest() override { calls = nullptr; }

  std::string traceText() { return root.platform().traceText(); }
  std::string logText() {
    std::string all;
    for (const std::string& l : root.platform().logLines()) all += l + "\n";
    return all;
  }

  testing_support::TestRoot root;
  Calls rec;
  std::unique_ptr<Works> works_;
  Works& w;
};

}  // namespace station_test
