#include "support/fresh_works.h"

#include "stand_in_services.h"
#include "ui/labels.h"
#include "ui/work_image.h"

namespace testing_support {

std::unique_ptr<Works> freshRecord() {
  auto works = std::make_unique<Works>(sim::StandInServices());
  InitGlobalVar(*works);
  return works;
}

void UseScreens(Works& w) {
  w.services.SetAttenuatorLabel = SetAttenuatorLabel;
  w.services.labelChanged = LabelChanged;
  w.services.RestoreWorkImage = RestoreWorkImage;
}

}  // namespace testing_support
