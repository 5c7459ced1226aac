/*
 * Keeps the active error codes in Works under errMutex, oldest first and without duplicates,
 * together with each code's flags and two display lines. Adding a code can latch the protection
 * and reset-key flags, and removing codes leaves those flags set. Both adding and removing notify
 * the services after the lock is released. Readers take the lock and return a copy, a code or a
 * count, so no caller keeps a pointer into the list.
 */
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

// Indexed by error code, so the order must follow ErrCode: entry 12 is the tune time-out and entry
// 25 the port-open error.
constexpr Desc kDescriptors[kErrCodes] = {
    {kErrProtection, "1-High", "temperature"},
    {kErrShownRed | kErrProtection, "HI SWR", "error"},
    {kErrShownRed, "1-High", "temperature"},
    {kErrShownRed | kErrProtection, "PWR IN", "error"},
    {kErrTemporary, "Comm", "warn "},
    {kErrTemporary, "Remote warn", "Usb"},
    {kErrTemporary, "Audio", "not found"},
    {kErrTemporary, "RIX mode", "not activated"},
    {kErrTemporary, "RIX EXTIO", "warning"},
    {0, "Audio read", "warning"},
    {0, "Audio write", "warning"},
    {0, "Web socket", "warning"},
    {kErrTemporary, "Auto Tune", "timeout"},
    {kErrTemporary, "Auto Tune", "SWR warning"},
    {kErrTemporary, "Auto Tune", "RIX aborts"},
    {kErrShownRed | kErrProtection, "Error", "---"},
    {kErrTemporary, "Micro Reset", "warning"},
    {kErrTemporary, "CMD not", "available"},
    {kErrTemporary, "Auto Tune", "Max SWR"},
    {kErrProtection | kErrTemporary, "Band warn", "StdBy"},
    {kErrTemporary, "Remote warn", "Cat"},
    {kErrProtection, "2-High", "temperature"},
    {kErrShownRed, "2-High", "temperature"},
    {kErrProtection, "2-Warning", "temperature"},
    {kErrProtection, "2-Warning", "temperature"},
    {kErrShownRed, "Error Open", ""},
    {kErrShownRed, "Error", "Soket Close"},
    {kErrProtection, "Auto Tune", "Low Pwr"},
};

bool validCode(int code) { return code >= 0 && code < kErrCodes; }

// A linear search; callers already hold errMutex.
int indexOf(const Works& w, int code) {
  for (int i = 0; i < w.errors.ErrCount; ++i)
    if (w.errors.ErrList[i] == code) return i;
  return -1;
}
}  // namespace

// Copies the descriptors into a per-instance table so that SetErrLine2 can change a code's second
// line without touching kDescriptors.
ErrorState::ErrorState() {
  for (int i = 0; i < kErrCodes; ++i) {
    ErrDesc[i].flags = kDescriptors[i].flags;
    copyText(ErrDesc[i].line1, kDescriptors[i].line1);
    copyText(ErrDesc[i].line2, kDescriptors[i].line2);
  }
  // Nothing is listed until the board has first answered.
  ErrInhibit = kErrInhibitUntilAnswer;
}

void AddErrore(Works& w, int code) {
  if (!validCode(code)) {
    logError("AddErrore: code %d out of range", code);
    return;
  }
  // Codes raised before the board first answers are dropped, not queued.
  if (errorsInhibited(w.errors)) return;
  {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    // A code already listed is not added twice, and the services are not told again.
    if (indexOf(w, code) >= 0 || w.errors.ErrCount >= kErrCodes) return;
    // Appended at the end, so ErrList[0] stays the oldest code.
    w.errors.ErrList[w.errors.ErrCount++] = code;
    trace("Add: N: %i err:%i\n", w.errors.ErrCount, code);
    uint8_t f = w.errors.ErrDesc[code].flags;
    // The flags are only set here; nothing in this file clears them.
    if ((f & kErrProtection) && !(w.errors.ErrFlags & kErrFlagProtection)) {
      w.errors.ErrFlags |= kErrFlagProtection;
      trace(" -->set protezione 0x%x\n", w.errors.ErrFlags);
    }
    if ((f & kErrTemporary) && !(w.errors.ErrFlags & kErrFlagTemporary)) {
      w.errors.ErrFlags |= kErrFlagTemporary;
      trace(" -->tasto reset errore 0x%x\n", w.errors.ErrFlags);
    }
  }
  // Called outside the lock, so a service that reads the list through these functions does not
  // block on errMutex.
  w.services.errorChanged(w, code, true);
}

void DeleteErrore(Works& w, int code) {
  // The transceiver port error stays until restart.
  if (code == kErrSerPortOpen) return;
  {
    std::lock_guard<std::mutex> lock(w.errors.errMutex);
    int i = indexOf(w, code);
    // A code that is not listed, including one out of range, returns without notifying the
    // services.
    if (i < 0) return;
    // Shifts the later codes down one and keeps their order: deleting 1 from [4, 1, 12] leaves [4,
    // 12].
    std::copy(w.errors.ErrList + i + 1, w.errors.ErrList + w.errors.ErrCount, w.errors.ErrList + i);
    --w.errors.ErrCount;
    trace("Del ERROR: N: %i err:%i\n", w.errors.ErrCount, code);
  }
  w.services.errorChanged(w, code, false);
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
  for (int i = 0; i < w.errors.ErrCount; ++i)
    if (!isTemperatureCode(w.errors.ErrList[i])) return 1;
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

std::string ErrorText(Works& w, int code) {
  if (!validCode(code)) return {};
  std::lock_guard<std::mutex> lock(w.errors.errMutex);
  const ErrDescEntry& d = w.errors.ErrDesc[code];
  std::string text = d.line1;
  // An empty second line adds no space: code 25 gives "Error Open" and code 12 gives "Auto Tune
  // timeout".
  if (d.line2[0] != '\0') text += std::string(" ") + d.line2;
  return text;
}
