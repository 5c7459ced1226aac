#include "app/wiring.h"

#include "amplink/command_link.h"
#include "app/threads.h"
#include "core/works.h"
#include "system/network_settings.h"
#include "system/update.h"
#include "ui/key_dispatch.h"
#include "ui/labels.h"

namespace {

// The settings menu's four addresses are the network settings' numbers,
// each with the byte its cursor is on.
struct LanField {
  AddrBytes SystemState::*bytes;
  std::atomic<int32_t> SystemState::*cursor;
  std::atomic<uint8_t> SystemState::*none;  // null: always present
};
const LanField kLanFields[] = {
    {&SystemState::IP_v, &SystemState::CntIP, nullptr},
    {&SystemState::NetMask_v, &SystemState::CntNetMask, nullptr},
    {&SystemState::Gateway_v, &SystemState::CntGateway, &SystemState::Gateway_none},
    {&SystemState::DNS_v, &SystemState::CntDNS, &SystemState::DNS_none},
};

const LanField* lanField(int which) {
  return which >= kLanIP && which <= kLanDNS ? &kLanFields[which] : nullptr;
}

void readLanAddress(Works& w, int which, LanAddress& out) {
  const LanField* f = lanField(which);
  if (f == nullptr) return;
  const AddrBytes& b = w.sys.*(f->bytes);
  for (int i = 0; i < 4; ++i) out.bytes[i] = b[static_cast<size_t>(i)];
  out.cursor = (w.sys.*(f->cursor)).load();
  out.known = true;
}

// A gateway or name server the file did not have is written once edited.
void modifyLanAddress(Works& w, int which, int key) {
  const LanField* f = lanField(which);
  if (f == nullptr) return;
  std::atomic<int32_t>& cursor = w.sys.*(f->cursor);
  cursor = ModifyIP(key, cursor, w.sys.*(f->bytes));
  if (f->none != nullptr && (key == 1 || key == 2)) w.sys.*(f->none) = 0;
}

void saveLanParam(Works& w) { SaveLanParam(w); }

void softwareUpdate(Works& w) { RunUpdateRequest(w); }

}  // namespace

void WireController(Works& w) {
  ThreadStarters& t = w.proc.threadStarters;
  t.StartThreadRIX.install(StartThreadRIX);
  t.StartThreadCATserial.install(StartThreadCATserial);
  t.StartThreadAudioWrite.install(StartThreadAudioWrite);
  t.StartThreadAudioRead.install(StartThreadAudioRead);
  t.StartThreadCAT.install(StartThreadCAT);
  t.StartRixReadFFT.install(StartRixReadFFT);
  t.StartThreadLANinfo.install(StartThreadLANinfo);
  t.StartThreadSoket.install(StartThreadSoket);
  t.StartThreadCommRemote.install(StartThreadCommRemote);
  t.ExitThreadRemote.install(ExitThreadRemote);
  t.StartThreadLinear.install(StartThreadLinear);
  w.errors.errorHooks.InitMicroCmd.install(InitMicroCmd);
  InstallScreenHooks(w);
  w.ui.uiHooks.StartThreadLANinfo.install(StartThreadLANinfo);
  MenuHooks& m = w.menu.menuHooks;
  m.readLanAddress.install(readLanAddress);
  m.modifyLanAddress.install(modifyLanAddress);
  m.SaveLanParam.install(saveLanParam);
  m.softwareUpdate.install(softwareUpdate);
  // The front panel's keys go to the key dispatch.
  w.input.keyEvent = DecodeTasto;
}
