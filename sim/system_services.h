// The outside programs of the update scheme as the bench answers them: the
// information program "my_zarn" (connection text and offered versions) and
// the two update scripts (a chosen transcript each).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bench_platform.h"

namespace sim {

class SystemServices {
 public:
  // The connection text "my_zarn" prints on its last line; "No Conn" when
  // the amplifier is not connected.
  void setConnection(const std::string& text);
  // The versions it offers on its first line, "MM.mmm BBB.bbb" (controller
  // program, board firmware); empty offers nothing.
  void setOffer(const std::string& versions);
  // What "my_zarn" prints now.
  std::string infoOutput() const;

  // What the update script at `path` prints ("ALLOK\n" unless chosen).
  void setTranscript(const std::string& path, const std::string& transcript);
  std::string transcript(const std::string& path) const;

 private:
  mutable std::mutex m_;
  std::string connection_ = "No Conn";
  std::string offer_;
  std::map<std::string, std::string> transcripts_;
};

// Answers "my_zarn" and the update scripts on `platform` from `services`.
void AnswerSystemServices(BenchPlatform& platform, std::shared_ptr<SystemServices> services);

// Puts an interfaces file and the update markers of a freshly updated
// system under `root`, leaving alone what is already there.
void PlaceSystemFiles(const std::string& root);

}  // namespace sim
