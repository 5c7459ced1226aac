// hfamp: the controller on the amplifier's own board.
#include <memory>

#include "app/controller.h"
#include "app/wiring.h"
#include "core/works.h"
#include "platform/real_platform.h"

int main() {
  plat::RealPlatform platform;
  plat::install(&platform);
  auto works = std::make_unique<Works>(ControllerServices());
  return RunController(*works);
}
