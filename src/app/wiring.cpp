#include "app/wiring.h"

#include "amplink/command_link.h"
#include "app/threads.h"
#include "core/works.h"
#include "ui/labels.h"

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
  w.errors.errorHooks.InitMicroCmd.install(InitMicroCmd);
  InstallScreenHooks(w);
  w.ui.uiHooks.StartThreadLANinfo.install(StartThreadLANinfo);
}
