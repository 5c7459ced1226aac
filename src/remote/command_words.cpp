#include "remote/command_words.h"

#include <cstdlib>
#include <cstring>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/protection.h"
#include "station/banks.h"
#include "tuner/tune_memory.h"

namespace {

// The front-panel controller's code that readies it for the reboot.
constexpr int kTinyReboot = 197;
constexpr int kRebootWaitMs = 4000;
// "SA%d;" drives the outputs 1 to 3; Divide keeps two digits in setup.txt
// and the spectrum receiver divides by it.
constexpr long kAntennas = 3;
constexpr long kDivideMax = 99;

bool starts(const char* text, const char* word) {
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// The number from the 7th character; `none` when there is none.
long argument(const char* text, long none) {
  char* end = nullptr;
  const long n = std::strtol(text + 6, &end, 10);
  return end == text + 6 ? none : n;
}

// Words of the first group; true when one matched.
bool firstGroup(Works& w, const char* c) {
  if (starts(c, "JQOOCCVG")) {
    trace("ChangeBanco\n");
    ChangeBanco(w);
  } else if (starts(c, "ZARNFT00")) {
    w.setup->EnableFFTlevel = '0';
  } else if (starts(c, "ZARNFT01") || starts(c, "ZARNFT02")) {
    w.setup->EnableFFTlevel = '1';
    w.setup->Enable1600 = c[7] == '2' ? '1' : '0';
    if (w.ui.Divide < 2) w.ui.Divide = 2;
  } else if (starts(c, "ZARNFD")) {
    const long n = argument(c, -1);
    if (n >= 1 && n <= kDivideMax)
      w.ui.Divide = static_cast<int32_t>(n);
    else
      logError("remote ZARNFD %ld ignored: Divide takes 1 to %ld", n, kDivideMax);
  } else {
    return false;
  }
  return true;
}

void secondGroup(Works& w, const char* c) {
  if (starts(c, "ZARNRB")) {
    w.services.CmandoTiny(w, kTinyReboot);
    sleepMs(kRebootWaitMs);
    runShell("reboot");
  }
  if (starts(c, "ZARNAN")) {
    const long n = argument(c, 0);
    if (n >= 1 && n <= kAntennas) {
      w.op.antennaIdx = static_cast<int32_t>(n - 1);
      IncPNTIn_CMDLinear(kLinkAntenna, w);
    } else if (n > kAntennas) {
      logError("remote ZARNAN %ld ignored: the antennas are 1 to %ld", n, kAntennas);
    }
  }
  if (starts(c, "ZARNAT")) {
    const long n = argument(c, -1);
    if (n >= 0) {
      w.op.attShown = static_cast<uint8_t>(n & 0xff);
      w.services.SetAtt(w);
    }
  }
  if (starts(c, "ZARNRE")) GPIO_Errori(w);
  if (starts(c, "ZARNTU0")) IncPNTIn_CMDLinear(kLinkTuneBypass, w);
  if (starts(c, "ZARNTU1")) GestioneLoadTuneVal(w);
  // "ZARNPA0" and "ZARNPA1" are known and do nothing.
}

}  // namespace

void dispStat(Works& w) {
  char* c = w.remote.remoteCmd;
  c[kRemoteCmdSize - 1] = '\0';
  trace("BUFFER Wsocket : %s\n", c);
  if (firstGroup(w, c)) return;
  secondGroup(w, c);
}
