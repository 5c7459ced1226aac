/*
 * Takes the pass phrase from the first source present: the file, then a non-empty environment
 * variable, then a hidden prompt. It rejects the result when empty or over 125 bytes, the most one
 * short login text frame holds.
 */
#include "passphrase.h"

#include <cstdlib>
#include <fstream>

#include "frame_codec.h"
#include "pc_seam.h"

namespace remote_client {

bool LoadPassphrase(const std::string& file, bool mayPrompt, std::string& pass, std::string& why,
                    std::string& warning) {
  pass.clear();
  warning.clear();
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in) {
      why = "cannot read the pass phrase file " + file;
      return false;
    }
    // getline drops the newline; the loop also strips a CR left by CRLF line endings.
    std::getline(in, pass);
    while (!pass.empty() && (pass.back() == '\r' || pass.back() == '\n')) pass.pop_back();
    // Only a file is checked for permissions, and a warning does not stop the load.
    if (OthersMayRead(file))
      warning = "the pass phrase file " + file + " may be read by others: chmod 600 it";
  } else if (const char* env = std::getenv(kPassphraseVariable); env != nullptr && *env != '\0') {
    pass = env;
  } else if (!mayPrompt || !ReadHiddenLine("Pass phrase: ", pass)) {
    why = std::string("no pass phrase: give --passphrase-file, set ") + kPassphraseVariable +
          " or run on a terminal";
    return false;
  }
  if (pass.empty()) {
    why = "the pass phrase is empty";
    return false;
  }
  // The login is one short text frame.
  if (pass.size() > kShortPayloadMax) {
    why = "the pass phrase is over 125 bytes";
    return false;
  }
  return true;
}

}  // namespace remote_client
