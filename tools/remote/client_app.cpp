/*
 * Ties the amplifier session to what the operator uses. start builds the session with callbacks
 * that keep status, spectrum, parameter and audio-config news under m_ and pass it on, as lines
 * through say in the headless form and as events to the page otherwise. It then opens the CAT
 * bridge and the page server, whose hooks call back into session_, applies a default audio config
 * and starts the session last. Page requests go through the FromPage methods and headless lines
 * through execute; each checks its input and returns an empty string when done, else the reason it
 * refused.
 */
#include "client_app.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.h"

namespace remote_client {

namespace {

using json = nlohmann::json;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// JSON has no NaN, so a reading left as NaN is sent as null.
json number(double v) { return std::isnan(v) ? json(nullptr) : json(v); }

json statusJson(const AmpStatus& s) {
  return {{"band", s.band},
          {"work_mode", s.workMode},
          {"attenuator", s.attenuator},
          {"antenna", s.antenna},
          {"amp_bypass", s.ampBypass},
          {"tuner", std::string(1, s.tuner)},
          {"tune_running", s.tuneRunning},
          {"swr", number(s.swr)},
          {"fwd_w", number(s.fwdW)},
          {"input_w", number(s.inputW)},
          {"heatsink_c", number(s.heatsinkC)},
          {"supply_v", number(s.supplyV)},
          {"current_a", number(s.currentA)},
          {"bank", s.bank},
          {"newest_error", s.newestError},
          {"versions", s.versions},
          {"unreadable", s.bad}};
}

json configJson(const AudioConfig& c) {
  return {{"enc_bitrate", c.encBitrate},
          {"compress", c.decCompress},
          {"capture_us", c.captureUs},
          {"playback_us", c.playbackUs},
          {"buffering", c.bufferingRatio}};
}

// Printable text of transceiver bytes: hex for what is not printable.
std::string printable(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    // Backslash is escaped too, so every \x in the output marks a hex byte: FA; and a carriage
    // return become FA;\x0d.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

ClientApp::ClientApp(AppOptions options) : options_(std::move(options)) {}

ClientApp::~ClientApp() { stop(); }

void ClientApp::say(const std::string& line) {
  // The page's form keeps stdout free and reports on stderr; the headless form writes to stdout
  // and flushes each line so a script reading the pipe sees it at once. outMutex_ keeps lines from
  // different threads whole.
  if (!options_.headless) {
    std::lock_guard<std::mutex> lock(outMutex_);
    std::fprintf(stderr, "hfamp-remote: %s\n", line.c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(outMutex_);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

bool ClientApp::start(std::string& why) {
  SessionEvents e;
  e.link = [this](LinkState s, const std::string& text) {
    {
      // The first status and spectrum of each login are shown whatever
      // they hold.
      std::lock_guard<std::mutex> lock(m_);
      statusRaw_.clear();
      spectrumBytes_ = 0;
    }
    say(std::string("link ") + LinkStateName(s) + (text.empty() ? "" : " " + text));
    if (page_) page_->event("link", json{{"state", LinkStateName(s)}, {"why", text}}.dump());
  };
  e.status = [this](const AmpStatus& s, const std::string& raw) {
    bool changed;
    {
      std::lock_guard<std::mutex> lock(m_);
      status_ = s;
      // The headless form prints a status only when its raw text differs from the last one; the
      // page gets every status.
      changed = raw != statusRaw_;
      statusRaw_ = raw;
      haveStatus_ = true;
    }
    if (changed && options_.headless) say(StatusLine(s));
    if (page_) page_->event("status", statusJson(s).dump());
  };
  e.heartbeat = [this](double rtt) {
    const int64_t now = nowMs();
    bool tell = false;
    {
      std::lock_guard<std::mutex> lock(m_);
      // Headless heartbeat lines are limited to one a second, while the page still gets an event
      // for each heartbeat.
      if (now - lastHbSaidMs_ >= 1000) {
        lastHbSaidMs_ = now;
        tell = true;
      }
    }
    char text[64];
    std::snprintf(text, sizeof text, "hb rtt_ms=%.3f", rtt);
    if (tell && options_.headless) say(text);
    if (page_) page_->event("hb", json{{"rtt_ms", rtt}}.dump());
  };
  e.spectrum = [this](const std::vector<uint8_t>& bins) {
    bool newLength;
    {
      std::lock_guard<std::mutex> lock(m_);
      // The bin count is printed only when it changes, while spectra_ counts every spectrum.
      newLength = bins.size() != spectrumBytes_;
      spectrumBytes_ = bins.size();
      ++spectra_;
    }
    if (newLength && options_.headless) say("spectrum bins=" + std::to_string(bins.size()));
    if (page_) page_->event("spectrum", json(bins).dump());
  };
  e.parameters = [this](const std::string& data) {
    {
      std::lock_guard<std::mutex> lock(m_);
      parameters_ = data;
    }
    if (page_) page_->event("pa", json{{"text", printable(data)}, {"bytes", data.size()}}.dump());
  };
  e.cat = [this](const std::string& text) {
    // A CAT reply goes back into the pty for the program that asked, and is also shown with
    // unprintable bytes escaped.
    if (cat_) cat_->reply(text);
    if (options_.headless) say("cat " + printable(text));
    if (page_) page_->event("cat", json{{"text", printable(text)}}.dump());
  };
  e.audio = [this](const std::string& chunk) { onAudio(chunk); };
  e.audioConfig = [this](const AudioConfig& c) {
    {
      std::lock_guard<std::mutex> lock(m_);
      echoed_ = c;
      haveEcho_ = true;
    }
    if (options_.headless) say("cf " + configJson(c).dump());
    if (page_) page_->event("cf", configJson(c).dump());
  };
  // The session must exist before the CAT bridge and page are made, as their hooks call session_.
  session_ = std::make_unique<RemoteSession>(options_.session, e);

  if (options_.cat) {
    cat_ = std::make_unique<CatBridge>(
        [this](const std::string& text) { return session_->sendCat(text); });
    // When the bridge cannot start, why carries its reason and start fails before the session is
    // started.
    if (!cat_->start(options_.catLink, why)) return false;
    say("cat_port " + cat_->name() + (options_.catLink.empty() ? "" : " " + options_.catLink));
  }
  if (!options_.headless) {
    PageHooks h;
    h.state = [this] { return stateJson(); };
    h.command = [this](const std::string& b) { return commandFromPage(b); };
    h.audioConfig = [this](const std::string& b) { return audioConfigFromPage(b); };
    h.ptt = [this](const std::string& b) { return pttFromPage(b); };
    h.cat = [this](const std::string& b) {
      json j = json::parse(b, nullptr, false);
      if (!j.is_object() || !j.contains("text") || !j["text"].is_string())
        return std::string("give {\"text\": \"FA;\"}");
      return session_->sendCat(j["text"].get<std::string>()) ? std::string()
                                                             : std::string("not sent");
    };
    h.reconnect = [this] { session_->reconnect(); };
    h.microphone = [this](const std::string& s) { microphone(s); };
    page_ = std::make_unique<PageServer>(h);
    // Port 0 asks for any free port; a negative result means listening failed.
    pagePort_ = page_->start(options_.httpPort);
    if (pagePort_ < 0) {
      why = "cannot listen on 127.0.0.1:" + std::to_string(options_.httpPort);
      return false;
    }
    say("page http://127.0.0.1:" + std::to_string(pagePort_) + "/");
  }
  applyAudioConfig(AudioConfig{});
  session_->start();
  return true;
}

void ClientApp::stop() {
  bool ptt;
  {
    std::lock_guard<std::mutex> lock(m_);
    ptt = ptt_;
  }
  // Push-to-talk is released while the session is still running, so with pttOverCat the RX; can
  // still go out; the session is then stopped before the CAT bridge and the page.
  if (session_ && ptt) setPtt(false);
  if (session_) session_->stop();
  if (cat_) cat_->stop();
  if (page_) page_->stop();
}

std::string ClientApp::applyAudioConfig(const AudioConfig& c) {
  // 0 selects raw audio; any other value is an Opus bitrate.
  if (c.encBitrate < 0 || c.encBitrate > 510000) return "enc_bitrate takes 0 (raw) to 510000";
  // Microseconds become frames as the amplifier counts them: 10000 us gives 480 frames, which Opus
  // takes, while 3000 us gives 144, which it does not.
  const int capture = ChunkFrames(c.captureUs);
  const int playback = ChunkFrames(c.playbackUs);
  // Capture longer than 960 frames is refused; with raw audio any positive length up to that
  // passes.
  if (capture > 960 || (c.encBitrate != 0 ? !OpusFrameSize(capture) : capture <= 0))
    return "capture_us takes 2500, 5000, 10000 or 20000 with Opus";
  // The amplifier plays chunks of up to 960 frames (20 ms).
  if (playback > 960 || !up_.configure(c.decCompress != 0, playback, c.encBitrate))
    return "playback_us takes 2500, 5000, 10000 or 20000 with Opus (raw: up to 5000)";
  if (c.bufferingRatio < 1 || c.bufferingRatio > 199) return "buffering takes 1 to 199 chunks";
  // Only when every value passes does the session get the new config.
  session_->setAudioConfig(c);
  return {};
}

void ClientApp::onAudio(const std::string& chunk) {
  // Chunks are decoded by the current config: encBitrate 0 means raw, anything else Opus.
  const bool opus = session_->audioConfig().encBitrate != 0;
  std::vector<int16_t> samples;
  if (!down_.decode(chunk, opus, samples)) {
    std::lock_guard<std::mutex> lock(m_);
    ++audioBad_;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    ++audioIn_;
  }
  // The page receives the decoded samples as bytes in this machine's own byte order.
  if (page_)
    page_->audio(std::string(reinterpret_cast<const char*>(samples.data()),
                             samples.size() * sizeof(int16_t)));
}

void ClientApp::microphone(const std::string& bytes) {
  {
    std::lock_guard<std::mutex> lock(m_);
    // Microphone audio is dropped unless push-to-talk is on.
    if (!ptt_) return;
  }
  // The page sends 16-bit little-endian samples; an odd last byte is dropped, and push takes
  // samples.size() / 2 whole stereo frames.
  std::vector<int16_t> samples(bytes.size() / 2);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  for (const std::string& chunk : up_.push(samples.data(), samples.size() / 2)) {
    // Only chunks the session accepts are counted in audioOut_.
    if (session_->sendAudio(chunk)) {
      std::lock_guard<std::mutex> lock(m_);
      ++audioOut_;
    }
  }
}

std::string ClientApp::setPtt(bool on) {
  {
    std::lock_guard<std::mutex> lock(m_);
    // Asking for the state it already has does nothing, so no repeated TX; or RX; goes out.
    if (ptt_ == on) return {};
    ptt_ = on;
  }
  // The local state changes whether or not the CAT command is sent, and setPtt always returns an
  // empty string.
  if (options_.pttOverCat) session_->sendCat(on ? "TX;" : "RX;");
  if (page_) page_->event("ptt", json{{"on", on}}.dump());
  return {};
}

std::string ClientApp::pttFromPage(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("on") || !j["on"].is_boolean())
    return "give {\"on\": true} or {\"on\": false}";
  return setPtt(j["on"].get<bool>());
}

std::string ClientApp::commandFromPage(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object() || !j.contains("command") || !j["command"].is_string())
    return "give {\"command\": \"antenna\", \"value\": 2}";
  const std::string name = j["command"];
  int value = 0;
  // A value is required, as a whole number, only for commands that take one; for others any value
  // given is not read.
  if (CommandTakesValue(name)) {
    if (!j.contains("value") || !j["value"].is_number_integer()) return name + " takes a value";
    value = j["value"].get<int>();
  }
  // A reboot from the page needs "confirm": true in the same object.
  if (name == "reboot" && j.value("confirm", false) != true)
    return "reboot takes \"confirm\": true";
  std::string word, why;
  // CommandWord turns the name and value into the word the amplifier takes, or gives the reason it
  // cannot.
  if (!CommandWord(name, value, word, why)) return why;
  return session_->sendCommand(word) ? std::string() : std::string("no amplifier is logged in");
}

std::string ClientApp::audioConfigFromPage(const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return "give a JSON object";
  // Keys not given keep their current values: {"capture_us": 10000} changes only the capture
  // length.
  AudioConfig c = session_->audioConfig();
  for (auto [key, field] : {std::pair<const char*, int32_t*>{"enc_bitrate", &c.encBitrate},
                            {"compress", &c.decCompress},
                            {"capture_us", &c.captureUs},
                            {"playback_us", &c.playbackUs},
                            {"buffering", &c.bufferingRatio}}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_number_integer()) return std::string(key) + " takes a whole number";
    *field = j[key].get<int32_t>();
  }
  return applyAudioConfig(c);
}

std::string ClientApp::execute(const std::string& line) {
  std::istringstream in(line);
  std::string name;
  in >> name;
  if (name.empty()) return {};
  if (name == "cat") {
    // The text is what follows the first cat, without leading spaces: the line cat FA; sends FA;.
    std::string text = line.substr(line.find("cat") + 3);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return "cat takes the CAT text";
    return session_->sendCat(text) ? std::string() : std::string("not sent");
  }
  if (name == "ptt") {
    std::string v;
    in >> v;
    if (v != "on" && v != "off") return "ptt takes on or off";
    return setPtt(v == "on");
  }
  if (name == "reconnect") {
    session_->reconnect();
    return {};
  }
  if (name == "audio_config") {
    std::string rest;
    std::getline(in, rest);
    // The rest of the line is read as the same JSON object the page sends, e.g. audio_config
    // {"enc_bitrate": 0}.
    return audioConfigFromPage(rest);
  }
  int value = 0;
  if (CommandTakesValue(name)) {
    std::string v;
    in >> v;
    char* end = nullptr;
    // The whole word must be a number: antenna 2x, or antenna alone, is refused.
    value = static_cast<int>(std::strtol(v.c_str(), &end, 10));
    if (v.empty() || *end != '\0') return name + " takes a number";
  } else if (name == "reboot") {
    std::string v;
    in >> v;
    if (v != "confirm") return "reboot takes the word confirm";
  }
  std::string word, why;
  if (!CommandWord(name, value, word, why)) return why;
  // The reset comes only after the command word is accepted, so a refused spectrum command leaves
  // the count as it was.
  if (name == "spectrum") {
    // The first spectrum from the new source is shown.
    std::lock_guard<std::mutex> lock(m_);
    spectrumBytes_ = 0;
  }
  return session_->sendCommand(word) ? std::string() : std::string("no amplifier is logged in");
}

int ClientApp::runHeadless() {
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == "quit") break;
    if (line.empty()) continue;
    // A script's commands wait for the amplifier: they go once it is
    // logged in (or fail after half a minute).
    if (line != "reconnect" && line.rfind("ptt", 0) != 0) session_->awaitLogin(30000);
    const std::string error = execute(line);
    // Each line gets one answer, ok with the line or error with the reason, so a script can pair
    // them.
    say(error.empty() ? "ok " + line : "error " + error);
  }
  // Once the input ends or quit arrives, a summary of the heartbeat round-trip times is printed.
  const SessionStats st = session_->stats();
  char text[160];
  std::snprintf(text, sizeof text, "hb_summary count=%llu min_ms=%.3f mean_ms=%.3f max_ms=%.3f",
                static_cast<unsigned long long>(st.heartbeats), st.rttMinMs, st.rttMeanMs,
                st.rttMaxMs);
  say(text);
  return 0;
}

std::string ClientApp::stateJson() {
  // The session's figures are taken before m_ is locked; the app's own fields are then read
  // together under m_.
  const SessionStats st = session_->stats();
  json in = json::object(), out = json::object();
  // Frame counters are keyed by frame tag and become JSON objects.
  for (auto& [tag, n] : st.framesIn) in[tag] = n;
  for (auto& [tag, n] : st.framesOut) out[tag] = n;
  std::lock_guard<std::mutex> lock(m_);
  json j = {
      {"link", {{"state", LinkStateName(st.state)}, {"why", st.why}, {"logins", st.logins}}},
      {"host", options_.session.host},
      {"port", options_.session.port},
      {"status", haveStatus_ ? statusJson(status_) : json(nullptr)},
      {"heartbeat",
       {{"rtt_ms", st.rttMs},
        {"min_ms", st.rttMinMs},
        {"mean_ms", st.rttMeanMs},
        {"max_ms", st.rttMaxMs},
        {"count", st.heartbeats}}},
      {"frames_in", in},
      {"frames_out", out},
      {"spectrum", {{"bins", spectrumBytes_}, {"count", spectra_}}},
      {"parameters", {{"text", printable(parameters_)}, {"bytes", parameters_.size()}}},
      {"audio",
       {{"config", configJson(session_->audioConfig())},
        {"echo", haveEcho_ ? configJson(echoed_) : json(nullptr)},
        {"chunks_in", audioIn_},
        {"chunks_bad", audioBad_},
        {"chunks_out", audioOut_},
        {"ptt", ptt_}}},
      {"cat_port", cat_ ? cat_->name() : std::string()},
      {"cat_link", options_.catLink},
  };
  return j.dump();
}

}  // namespace remote_client
