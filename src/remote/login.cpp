/*
 * Checks a login text against the stored pass phrase and slows down repeated failures. CheckLogin
 * first sleeps off any wait left by earlier refusals. It then copies the pass phrase under its
 * lock and compares it with the sent text over the whole array. A refusal sets the time before the
 * next attempt, and an acceptance clears that series.
 */
#include "remote/login.h"

#include <cstring>
#include <mutex>

#include "core/works.h"
#include "platform/platform.h"

namespace {

constexpr size_t kPassMax = sizeof(RemoteState::Passphrase);

// Compares every byte of both whatever they hold, so that the time taken
// tells nothing of where they differ.
bool sameInConstantTime(const char (&a)[kPassMax], size_t aLen, const char (&b)[kPassMax],
                        size_t bLen) {
  // The length difference seeds diff. Both arrays are zero past their text, so equal texts of
  // equal length leave diff at 0.
  volatile unsigned diff = static_cast<unsigned>(aLen ^ bLen);
  for (size_t i = 0; i < kPassMax; ++i) diff = diff | static_cast<unsigned>(a[i] ^ b[i]);
  return diff == 0;
}

// Sleeps until the wait earned by the refusals before has passed.
void waitOutRefusals(Works& w) {
  while (w.proc.running != 0) {
    const int64_t left = w.remote.nextLoginAtMs - monotonicMs();
    if (left <= 0) return;
    // Sleeps in steps of at most 100 ms, so a shutdown is noticed while waiting.
    sleepMs(left < 100 ? left : 100);
  }
}

void refused(Works& w, const char* peer, const char* why) {
  RemoteState& r = w.remote;
  ++r.refusedLogins;
  const int64_t wait =
      r.refusedInRow >= 5 ? kLoginLongestWaitMs : kLoginFirstWaitMs << r.refusedInRow;
  ++r.refusedInRow;
  r.nextLoginAtMs = monotonicMs() + (wait < kLoginLongestWaitMs ? wait : kLoginLongestWaitMs);
  logError("remote login from %s refused: %s", peer, why);
}

}  // namespace

bool CheckLogin(Works& w, const char* peer, const uint8_t* text, int length) {
  waitOutRefusals(w);
  char expected[kPassMax] = {};
  {
    std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
    std::memcpy(expected, w.remote.Passphrase, kPassMax);
  }
  // The last byte is forced to zero so that strlen stays inside the copy.
  expected[kPassMax - 1] = '\0';
  const size_t expectedLen = std::strlen(expected);
  if (expectedLen == 0) {
    if (!w.remote.emptyPassTold)
      logError("remote login: no pass phrase is set, nobody is admitted");
    w.remote.emptyPassTold = true;
    refused(w, peer, "no pass phrase is set");
    std::memset(expected, 0, sizeof expected);
    return false;
  }
  w.remote.emptyPassTold = false;
  char sent[kPassMax] = {};
  size_t sentLen = 0;
  while (sentLen < static_cast<size_t>(length) && text[sentLen] != 0) ++sentLen;
  // A text longer than any pass phrase differs in its length alone.
  std::memcpy(sent, text, sentLen < kPassMax ? sentLen : kPassMax);
  const bool same = sentLen < kPassMax && sameInConstantTime(expected, expectedLen, sent, sentLen);
  std::memset(expected, 0, sizeof expected);
  std::memset(sent, 0, sizeof sent);
  if (!same) {
    refused(w, peer, "wrong pass phrase");
    return false;
  }
  w.remote.refusedInRow = 0;
  w.remote.nextLoginAtMs = 0;
  logInfo("remote login from %s accepted", peer);
  return true;
}
