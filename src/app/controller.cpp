#include "app/controller.h"

#include <opus/opus.h>

#include <csignal>
#include <ctime>

#include "amplink/command_link.h"
#include "app/mailbox.h"
#include "app/threads.h"
#include "core/works.h"
#include "display/font_table.h"
#include "display/framebuffer.h"
#include "display/png_image.h"
#include "display/text.h"
#include "links/remote_probe.h"
#include "links/rix_params.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/thermal.h"
#include "settings/setup_file.h"
#include "station/banks.h"
#include "station/calibration.h"
#include "station/filter_table.h"
#include "system/network_settings.h"
#include "ui/buttons.h"
#include "ui/menu.h"
#include "ui/scope_view.h"

namespace {

extern "C" void sighandler(int) {}

bool anyRemoteFlag(const SetupRecord& s) {
  return s.EnableWrite == '1' || s.EnableRead == '1' || s.EnableCAT == '1' || s.EnableFFT == '1';
}

void createAudioCodecs(Works& w) {
  int err = 0;
  w.remote.opusEncoder = opus_encoder_create(w.remote.sampleRate, 2, OPUS_APPLICATION_AUDIO, &err);
  if (err != OPUS_OK || w.remote.opusEncoder == nullptr) {
    logError("failed to create an encoder: %s", opus_strerror(err));
    w.remote.opusEncoder = nullptr;
    w.remote.encBitrate = 0;
  } else {
    err = opus_encoder_ctl(w.remote.opusEncoder, OPUS_SET_BITRATE(w.remote.encBitrate.load()));
    if (err != OPUS_OK) logError("failed to set bitrate: %s", opus_strerror(err));
  }
  w.remote.opusDecoder = opus_decoder_create(w.remote.sampleRate, 2, &err);
  if (err != OPUS_OK || w.remote.opusDecoder == nullptr) {
    logError("failed to create decoder: %s", opus_strerror(err));
    w.remote.opusDecoder = nullptr;
    w.remote.decCompress = 0;
  }
}

const char* startPictureName(const Works& w) {
  return w.board.boardPowerClass == '1' ? "start120" : "start";
}

// Loads a picture as the background and shows it.
void showPicture(Works& w, const char* name) {
  if (w.proc.fbCtx == nullptr) return;
  DisplayLock lock(w.proc.fbCtx->lock);
  copyText(w.ui.imageName, name);
  getPng(w, 1);
  fbSetBack(w.proc.fbCtx);
  fbRealize(w.proc.fbCtx);
}

// Sleeps between the start-up's steps as long as the program runs: asked to
// stop (Ctrl-C on the bench, terminate), start-up ends its waits at once.
// Returns whether it still runs.
bool pause(Works& w, int64_t ms) {
  const int64_t end = monotonicMs() + ms;
  while (w.proc.running != 0) {
    const int64_t left = end - monotonicMs();
    if (left <= 0) return true;
    sleepMs(left < 50 ? left : 50);
  }
  return false;
}

// The countdown thread draws its last frame after start-up has told it to
// stop; the next picture must come after that frame, not under it.
void awaitCountdownEnd(Works& w) {
  for (int i = 0; i < 300 && w.proc.loadDone == 0; ++i) sleepMs(10);
}

void destroyAudioCodecs(Works& w) {
  if (w.remote.opusEncoder != nullptr) opus_encoder_destroy(w.remote.opusEncoder);
  if (w.remote.opusDecoder != nullptr) opus_decoder_destroy(w.remote.opusDecoder);
  w.remote.opusEncoder = nullptr;
  w.remote.opusDecoder = nullptr;
}

// Remote operation is allowed only when the transceiver, its CAT port and
// its audio device are all present.
void probeRemote(Works& w) {
  ExitThreadRemote(w);
  if (!pause(w, 2000)) return;
  int settings = Find_Remote_Settings(w);
  int audio = Get_AudioRIX(w);
  if (settings == 0 && w.setup->EnableRixLink == '1' && audio != 0) {
    trace("Remote GO!\n");
    w.remote.RemoteBlocked = 0;
  } else {
    w.remote.RemoteBlocked = 1;
  }
  w.remote.remoteMode = 1;
  if (w.remote.RemoteBlocked == 0) StartThreadCommRemote(w);
  pause(w, 2000);
}

struct JoinStep {
  ThreadKind kind;
  bool (*condition)(const SetupRecord&);
  const char* logged;
};

const JoinStep kJoinOrder[] = {
    {kThrKey, [](const SetupRecord& s) { return s.EnableKeyb == '1'; },
     "Vurorerazidi joined Key end"},
    {kThrFFT, [](const SetupRecord& s) { return s.EnableFFT == '1'; },
     "Vurorerazidi joined FFT end"},
    {kThrLeggi, [](const SetupRecord& s) { return s.EnableRead == '1'; },
     "Vurorerazidi joined Touch end"},
    {kThrScrivi, [](const SetupRecord& s) { return s.EnableWrite == '1'; },
     "Vurorerazidi joined Spi end"},
    {kThrWsock, [](const SetupRecord& s) { return s.WebSocket != '0'; },
     "Vurorerazidi joined Wsocket end"},
    {kThrCat, [](const SetupRecord& s) { return s.EnableCAT == '1'; },
     "Vurorerazidi joined Cat end"},
    {kThrCatSer, [](const SetupRecord& s) { return s.EnableCatSerial == '1'; },
     "Vurorerazidi joined CatSerial end"},
    {kThrSer, [](const SetupRecord& s) { return s.EnableRixLink == '1'; },
     "Vurorerazidi joined Serial end"},
    {kThrLin, [](const SetupRecord& s) { return s.EnableLinear == '1'; },
     "Vurorerazidi joined Linear end"},
    {kThrTime, [](const SetupRecord& s) { return s.EnableTime == '1'; },
     "Vurorerazidi joined Time end"},
    {kThrGPIO, [](const SetupRecord& s) { return s.EnableGPIO == '1'; },
     "Vurorerazidi joined GPIO end"},
};

void shutdown(Works& w) {
  trace("Close..\n");
  showPicture(w, startPictureName(w));
  if (w.proc.fbCtx != nullptr) {
    DisplayLock lock(w.proc.fbCtx->lock);
    fbSetBack(w.proc.fbCtx);
    putString(9, 330, 400, "Error! Close Program! Restart hw.", 255, 255, 255, w.proc.fbCtx);
    fbRealize(w.proc.fbCtx);
  }
  sleepMs(2000);
  logInfo("Vurorerazidi operations end");
  for (const JoinStep& j : kJoinOrder) {
    if (!j.condition(*w.setup)) continue;
    if (JoinThread(j.kind)) logInfo("%s", j.logged);
  }
  // The helper threads outside the join order end with running; reap them
  // so that nothing runs on a record that is about to go.
  for (ThreadKind k : {kThInit, kThDebug, kThAggFw}) JoinThread(k);
  destroyAudioCodecs(w);
  trace("Closed!\n");
}

// Start-up after the countdown: the services, the menu and the display loop.
void startServices(Works& w) {
  // 25.
  StartThreadLANinfo(w);
  CreateThread(w, kThAggFw);

  // 26. The menu background until the display loop takes over.
  if (ThreadCreated(kThInit)) awaitCountdownEnd(w);
  showPicture(w, "statusB");

  // 27. The menu, the captions of every screen and the first bar.
  InitMenuKelo(w);
  if (w.proc.fbCtx != nullptr) {
    DisplayLock lock(w.proc.fbCtx->lock);
    int32_t parameters[kRixParams] = {};
    getParameters(parameters, w);
    LoadButtons(w, parameters);
  }

  // 28. Audio codecs.
  createAudioCodecs(w);

  // 29-30.
  if (w.setup->EnableKeyb == '1') CreateThread(w, kThrKey);
  StartThreadSoket(w);
  StartThreadRIX(w);

  // 31. Remote operation only when its devices answer.
  if (anyRemoteFlag(*w.setup)) probeRemote(w);

  // 32-33.
  StartThreadCATserial(w);
  if (w.setup->EnableTime == '1') CreateThread(w, kThrTime);
}

}  // namespace

void InstallSignalHandlers() {
  for (int sig = 1; sig <= 30; ++sig) {
    if (sig == SIGINT || sig == SIGTERM || sig == SIGCHLD || sig == SIGIO) continue;
    // A fault signal returns to the faulting instruction: ignoring it would
    // turn a crash into a thread spinning forever. Those keep their default.
    if (sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE ||
        sig == SIGSEGV)
      continue;
    struct sigaction sa {};
    sa.sa_handler = sighandler;
    sigemptyset(&sa.sa_mask);
    // A stray hang-up must not cut short a read or a write of another thread.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);  // KILL and STOP refuse, as they must
  }
}

int RunController(Works& w) {
  // 1. Who we are.
  trace("START Main ----------------------------------------------------------------\n");
  trace("RIX OLM version %s\n", kVersionText);
  logInfo("RIX OLM version %s", kVersionText);

  // 2. The display. Without one the controller runs on and draws nothing.
  FrameBuffer* display = fbInit();

  // 3. Signals.
  InstallSignalHandlers();

  // 4-5. The record and its defaults (its services came with it).
  copyText(w.proc.version, kVersionText);
  w.proc.fbCtx = display;
  for (auto& slot : w.link.CMDLinear) slot = 0;
  w.link.PNTIn_CMDLinear = 0;
  w.link.PNTOut_CMDLinear = 0;
  w.proc.loadDone = 0;
  InitGlobalVar(w);

  // 7. The amplifier's name.
  LoadNameRIXOLM(w);
  // 8. The first commands for the amplifier board.
  InitMicroCmd(w);
  // 9. Fan curves; the SSB and DIG tables fall back to the normal one.
  ReadVentolaFile(w, kFanTableNormal);
  ReadVentolaFile(w, kFanTableSSB);
  ReadVentolaFile(w, kFanTableDIG);
  // 10.
  LoadTabFiltri(w);
  // 11. The setup file. The port error shows the transceiver port's name.
  readSetup(w);
  SetErrLine2(w, kErrSerPortOpen, w.setup->SerPort);
  // 12. Calibration: the offsets first, the rows are computed from them.
  LoadConfigOffsetFile(w);
  ReadConfigFile(w);
  // 13.
  VerifyTemperature(w);

  // 14.
  InitGrid(w);

  // 15. The current memory bank; its band is applied on the first pass.
  LoadAllBankTable(w, w.op.NumBanco);
  w.op.bankLoaded = -1;

  // 16.
  trace("ModeWorkIdx %i \n", w.op.ModeWorkIdx.load());

  // 18. Network settings.
  ReadLanParam(w.sys);

  // 19. Fonts.
  LoadFontTable();

  // 20-21. Front panel and amplifier link.
  if (w.setup->EnableGPIO == '1') CreateThread(w, kThrGPIO);
  pause(w, 1000);
  CmandoTinyconAttesaStato(w, 197);
  pause(w, 100);
  StartThreadLinear(w);
  pause(w, 1000);

  // 22-24. The start picture and the loading countdown over it.
  w.proc.waitRIX = 10;
  w.proc.startTime = time(nullptr);
  showPicture(w, startPictureName(w));
  w.proc.startInitThread = 1;
  CreateThread(w, kThInit);
  pause(w, (w.proc.waitRIX + 1) * 1000);
  w.proc.startInitThread = 0;

  if (w.proc.running != 0) startServices(w);

  // 34. Everything else happens in the threads.
  while (w.proc.running != 0) sleepMs(1000);

  shutdown(w);
  return 0;
}
