// Where the pass phrase comes from: a file, the environment or a prompt
// without echo, never the command line (which every user of the machine
// can read in the process list).
#pragma once

#include <string>

namespace remote_client {

// The environment variable that may hold it.
constexpr const char* kPassphraseVariable = "HFAMP_PASSPHRASE";

// From `file` when given (its first line), else from the variable, else
// from a prompt on the terminal when `mayPrompt`. False with `why` when
// none gives one. `warning` tells of a file that others may read.
bool LoadPassphrase(const std::string& file, bool mayPrompt, std::string& pass, std::string& why,
                    std::string& warning);

}  // namespace remote_client
