// A fresh shared record with its defaults (InitGlobalVar) on a fresh bench
// root: what the tests of the controller start from. A fixture derives from
// FreshWorks and reaches the two as `root` and `w`.
#pragma once

#include <memory>
#include <string>

#include "core/works.h"
#include "support/test_root.h"

namespace testing_support {

// A record with its defaults, on the heap (it is large), for a test that has
// its root already or needs a second record.
std::unique_ptr<Works> freshRecord();

// Gives the record the screens' own services (the captions the link and
// the band code change, the work picture), for tests that draw.
void UseScreens(Works& works);

class FreshWorks {
 public:
  // `speed` divides every sleep of the controller.
  explicit FreshWorks(double speed = 1000.0) : root(speed) {}

  bool traced(const std::string& part) { return root.traced(part); }
  bool logged(const std::string& part, bool whole = false) { return root.logged(part, whole); }

  TestRoot root;
  std::unique_ptr<Works> owner = freshRecord();
  Works& w = *owner;
};

}  // namespace testing_support
