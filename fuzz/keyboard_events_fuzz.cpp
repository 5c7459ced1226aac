// The keyboard's event stream over arbitrary bytes in reads of arbitrary
// lengths: the first byte of each read gives its length. Only a whole key
// press of F12 may stop the program, and the reassembly never holds a whole
// event back.
#include <linux/input.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/works.h"
#include "fuzz_support.h"
#include "input/keyboard.h"
#include "stand_in_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Root();
  auto works = std::make_unique<Works>(sim::StandInServices());
  InitGlobalVar(*works);
  InputEventAssembler events;
  bool quitSeen = false;
  size_t at = 0;
  while (at < size && !quitSeen) {
    size_t n = data[at++] % 64 + 1;
    if (n > size - at) n = size - at;
    if (n > events.room()) n = events.room();
    std::memcpy(events.space(), data + at, n);
    at += n;
    size_t ready = events.took(n);
    for (size_t i = 0; i < ready && !quitSeen; ++i) {
      input_event e = events.event(i);
      // The service shell and the setup writer are slow and covered
      // elsewhere; every other key goes through the table.
      if (e.type == EV_KEY && (e.code == KEY_F10 || e.code == KEY_F11)) continue;
      bool quit = e.type == EV_KEY && e.value == 1 && e.code == KEY_F12;
      if (KeyboardEvent(*works, e) == quit) std::abort();
      quitSeen = quit;
    }
    events.consumed();
    if (events.partial() >= InputEventAssembler::kEventBytes) std::abort();
  }
  if ((works->proc.running == 0) != quitSeen) std::abort();
  return 0;
}
