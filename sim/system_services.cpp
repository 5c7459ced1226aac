/*
 * Holds, behind one mutex, the text the bench gives the update scheme's outside programs. It
 * registers those programs' answers on the bench platform and seeds the system files a freshly
 * updated unit would have. The answers read SystemServices on each run, so setters take effect for
 * later runs.
 */
#include "system_services.h"

#include <filesystem>
#include <fstream>

#include "system/lan_info.h"
#include "system/network_settings.h"
#include "system/service.h"
#include "system/update.h"

namespace sim {

void SystemServices::setConnection(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_);
  connection_ = text;
}

void SystemServices::setOffer(const std::string& versions) {
  std::lock_guard<std::mutex> lock(m_);
  offer_ = versions;
}

std::string SystemServices::infoOutput() const {
  std::lock_guard<std::mutex> lock(m_);
  // The offer line, when set, comes before the connection line. An empty offer with the default
  // connection gives just "No Conn" and a newline.
  return (offer_.empty() ? std::string() : offer_ + "\n") + connection_ + "\n";
}

void SystemServices::setTranscript(const std::string& path, const std::string& transcript) {
  std::lock_guard<std::mutex> lock(m_);
  transcripts_[path] = transcript;
}

std::string SystemServices::transcript(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_);
  auto it = transcripts_.find(path);
  return it == transcripts_.end() ? std::string("ALLOK\n") : it->second;
}

void AnswerSystemServices(BenchPlatform& platform, std::shared_ptr<SystemServices> services) {
  // The lambdas hold the shared pointer, so the services live as long as the platform keeps the
  // answers. Every run reports exit status 0.
  platform.answer(kLanInfoProgram, [services](const std::string&) {
    return plat::ShellResult{0, services->infoOutput()};
  });
  for (const char* script : {kGetpackScript, kGetpack2Script}) {
    platform.answer(script, [services, script](const std::string&) {
      return plat::ShellResult{0, services->transcript(script)};
    });
  }
}

void PlaceSystemFiles(const std::string& root) {
  namespace fs = std::filesystem;
  auto place = [&root](const std::string& path, const char* content) {
    fs::path target = root + path;
    std::error_code ec;
    // An existing file is kept as it is. Directory and write failures are not reported.
    if (fs::exists(target, ec)) return;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream(target, std::ios::binary) << content;
  };
  place(kInterfacesPath,
        "# interfaces(5) file used by ifup(8) and ifdown(8)\n"
        "auto lo\n"
        "iface lo inet loopback\n"
        "\n"
        "auto eth0\n"
        "iface eth0 inet static\n"
        "    address 192.168.1.100\n"
        "    netmask 255.255.255.0\n"
        "    gateway 192.168.1.1\n"
        "    dns-nameservers 192.168.1.1\n");
  place(kRootMarkerPath, "");
  place(kSetMarkerPath, "");
}

}  // namespace sim
