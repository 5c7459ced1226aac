#include "protection/errors.h"

#include <algorithm>
#include <cstring>

#include "core/works.h"
#include "platform/platform.h"

namespace {
struct Desc {
  uint8_t flags;
  const char* line1;
  const char* line2;
};

constexpr Desc kDescriptors[kErrCodes] = {
    {2, "1-High", "temperature"},
    {3, "HI SWR", "error"},
    {1, "1-High", "temperature"},
    {3, "PWR IN", "error"},
    {4, "Comm", "warn "},
    {4, "Remote warn", "Usb"},
    {4, "Audio", "not found"},
    {4, "RIX mode", "not activated"},
    {4, "RIX EXTIO", "warning"},
    {0, "Audio read", "warning"},
    {0, "Audio write", "warning"},
    {0, "Web socket", "warning"},
    {4, "Auto Tune", "timeout"},
    {4, "Auto Tune", "SWR warning"},
    {4, "Auto Tune", "RIX aborts"},
    {3, "Error", "---"},
    {4, "Micro Reset", "warning"},
    {4, "CMD not", "available"},
    {4, "Auto Tune", "Max SWR"},
    {6, "Band warn", "StdBy"},
    {4, "Remote warn", "Cat"},
    {2, "2-High", "temperature"},
    {1, "2-High", "temperature"},
    {2, "2-Warning", "temperature"},
    {2, "2-Warning", "temperature"},
    {1, "Error Open", ""},
    {1, "Error", "Soket Close"},
    {2, "Auto Tune", "Low Pwr"},
};

bool validCode(int code) { return code >= 0 && code < kErrCodes; }

int indexOf(const Works& w, int code) {
  for (int i = 0; i < w.errors.ErrCount; ++i)
    if (w.errors.ErrList[i] == code) return i;
  return -1;
}
}  // namespace

ErrorState::ErrorState() {
  for (int i = 0; i < kErrCodes; ++i) {
    ErrDesc[i].flags = kDescriptors[i].flags;
    copyText(ErrDesc[i].line1, kDescriptors[i].line1);
    copyText(ErrDesc[i].line2, kDescriptors[i].line2);
  }
  // Nothing is listed until the board has first answered.
  ErrInhibit = 1;
}

void AddErrore(Works& w, int code) {
  if (!validCode(code)) {
    logError("AddErrore: code %d out of range", code);
    return;
  }
  if (w.errors.ErrInhibit.load() & 1) return;
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  if (indexOf(w, code) >= 0 || w.errors.ErrCount >= kErrCodes) return;
  w.errors.ErrList[w.errors.ErrCount++] = code;
  trace("Add: N: %i err:%i\n", w.errors.ErrCount, code);
  uint8_t f = w.errors.ErrDesc[code].flags;
  if ((f & kErrProtection) && !(w.errors.ErrFlags & kErrFlagProtection)) {
    w.errors.ErrFlags |= kErrFlagProtection;
    trace(" -->set protezione 0x%x\n", w.errors.ErrFlags);
  }
  if ((f & kErrTemporary) && !(w.errors.ErrFlags & kErrFlagTemporary)) {
    w.errors.ErrFlags |= kErrFlagTemporary;
    trace(" -->tasto reset errore 0x%x\n", w.errors.ErrFlags);
  }
}

void DeleteErrore(Works& w, int code) {
  // The transceiver port error stays until restart.
  if (code == kErrSerPortOpen) return;
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  int i = indexOf(w, code);
  if (i < 0) return;
  std::copy(w.errors.ErrList + i + 1, w.errors.ErrList + w.errors.ErrCount, w.errors.ErrList + i);
  --w.errors.ErrCount;
  trace("Del ERROR: N: %i err:%i\n", w.errors.ErrCount, code);
}

int ExistError(Works& w, int code) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  return indexOf(w, code) >= 0 ? 1 : 0;
}

int ExistAnError(Works& w) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  return w.errors.ErrCount > 0 ? w.errors.ErrList[0] : -1;
}

int VerifyError(Works& w) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  for (int i = 0; i < w.errors.ErrCount; ++i) {
    int c = w.errors.ErrList[i];
    if (c != kErrTemp1Alarm && c != kErrTemp2Alarm && c != kErrTemp1Warning &&
        c != kErrTemp2Warning)
      return 1;
  }
  return 0;
}

std::vector<int32_t> ErrorListSnapshot(Works& w) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  return std::vector<int32_t>(w.errors.ErrList, w.errors.ErrList + w.errors.ErrCount);
}

uint8_t ErrFlagsSnapshot(Works& w) {
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  return w.errors.ErrFlags;
}

void SetErrLine2(Works& w, int code, const char* text) {
  if (!validCode(code)) return;
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  copyText(w.errors.ErrDesc[code].line2, text);
}
