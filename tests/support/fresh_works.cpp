#include "support/fresh_works.h"

namespace testing_support {

std::unique_ptr<Works> freshRecord() {
  auto works = std::make_unique<Works>();
  InitGlobalVar(*works);
  return works;
}

}  // namespace testing_support
