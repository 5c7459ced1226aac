// hfamp-remote as it runs: the session to the amplifier, the CAT port, the
// audio both ways and what the operator sees (the page, or the status lines
// of the headless form), wired together.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "audio_codec.h"
#include "cat_bridge.h"
#include "page_server.h"
#include "session.h"

namespace remote_client {

struct AppOptions {
  SessionOptions session;
  bool headless = false;
  int httpPort = 0;  // the page's; 0 any free one
  bool cat = true;
  std::string catLink;     // a link to the CAT port's name, or empty
  bool pttOverCat = true;  // push-to-talk also keys the transceiver ("TX;", "RX;")
};

class ClientApp {
 public:
  explicit ClientApp(AppOptions options);
  ~ClientApp();
  ClientApp(const ClientApp&) = delete;
  ClientApp& operator=(const ClientApp&) = delete;

  // Starts everything; false with `why` when a part cannot start.
  bool start(std::string& why);
  // The headless form's loop: commands from standard input until it ends
  // or "quit"; returns the exit status.
  int runHeadless();
  void stop();
  int pagePort() const { return pagePort_; }

  // One command line ("antenna 2", "cat FA;", "reboot confirm"...); empty
  // when done, else what was wrong.
  std::string execute(const std::string& line);

 private:
  std::string stateJson();
  std::string commandFromPage(const std::string& body);
  std::string audioConfigFromPage(const std::string& body);
  std::string pttFromPage(const std::string& body);
  std::string setPtt(bool on);
  std::string applyAudioConfig(const AudioConfig& c);
  void microphone(const std::string& samples);
  void onAudio(const std::string& chunk);
  void say(const std::string& line);

  const AppOptions options_;
  std::unique_ptr<RemoteSession> session_;
  std::unique_ptr<CatBridge> cat_;
  std::unique_ptr<PageServer> page_;
  int pagePort_ = -1;
  AudioDown down_;
  AudioUp up_;

  std::mutex m_;
  AmpStatus status_;
  std::string statusRaw_, lastSaid_;
  bool haveStatus_ = false;
  std::string parameters_;
  size_t spectrumBytes_ = 0;
  uint64_t spectra_ = 0;
  AudioConfig echoed_;
  bool haveEcho_ = false;
  bool ptt_ = false;
  uint64_t audioIn_ = 0, audioBad_ = 0, audioOut_ = 0;
  int64_t lastHbSaidMs_ = 0;
  std::mutex outMutex_;
};

}  // namespace remote_client
