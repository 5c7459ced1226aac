// The error list: every fault and warning of the system, by code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Works;

// Error codes.
enum ErrCode : int32_t {
  kErrTemp1Recovered = 0,
  kErrHighSwr = 1,
  kErrTemp1Alarm = 2,
  kErrPwrIn = 3,
  kErrComm = 4,
  kErrRemoteUsb = 5,
  kErrAudioMissing = 6,
  kErrRixMode = 7,
  kErrRixExtio = 8,
  kErrAudioRead = 9,
  kErrAudioWrite = 10,
  kErrWebSocket = 11,
  kErrTuneTimeout = 12,
  kErrTuneSwr = 13,
  kErrTuneRixAbort = 14,
  kErrBoardFault = 15,
  kErrMicroReset = 16,
  kErrCmdNotAvailable = 17,
  kErrTuneMaxSwr = 18,
  kErrBandStandby = 19,
  kErrRemoteCat = 20,
  kErrTemp2Recovered = 21,
  kErrTemp2Alarm = 22,
  kErrTemp1Warning = 23,
  kErrTemp2Warning = 24,
  kErrSerPortOpen = 25,
  kErrSocketClose = 26,
  kErrTuneLowPwr = 27,
};

// The temperature alarms and warnings, which the error buttons and the reset
// action treat apart from the other codes.
inline bool isTemperatureCode(int code) {
  return code == kErrTemp1Alarm || code == kErrTemp2Alarm || code == kErrTemp1Warning ||
         code == kErrTemp2Warning;
}

void AddErrore(Works& works, int code);
void DeleteErrore(Works& works, int code);
int ExistError(Works& works, int code);
// The oldest listed code, or -1.
int ExistAnError(Works& works);
// 1 when a code other than the temperature alarms and warnings is listed.
int VerifyError(Works& works);

// A snapshot of the list, oldest first, for drawing and tests.
std::vector<int32_t> ErrorListSnapshot(Works& works);
uint8_t ErrFlagsSnapshot(Works& works);
// Replaces the second display line of a code (code 15 names the fault).
void SetErrLine2(Works& works, int code, const char* text);
// The two display lines of a code, as one text.
std::string ErrorText(Works& works, int code);
