// hfamp-remote: the remote operator's client. Connects to an amplifier,
// logs in and serves the operator's page on this PC (or, with --headless,
// writes status lines to standard output and takes commands from standard
// input), with the CAT port as a pseudo-terminal.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client_app.h"
#include "passphrase.h"

namespace {

// Printed to standard error both for --help and after an unknown option.
void usage() {
  std::fprintf(stderr,
               "usage: hfamp-remote [--host H] [--port P] [--passphrase-file F] [--http PORT]\n"
               "                    [--cat-link PATH] [--no-cat] [--no-ptt-cat] [--headless]\n"
               "  The pass phrase comes from --passphrase-file, else from $%s, else\n"
               "  from a prompt on the terminal; never from the command line.\n",
               remote_client::kPassphraseVariable);
}

bool wholeNumber(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The whole text must be a decimal number in lo..hi, so "" and "80x" fail. A value too large for
  // long comes back as LONG_MAX and fails the range check.
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// Set only by the handler, which does nothing else; the page-mode loop below waits on it.
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

}  // namespace

int main(int argc, char** argv) {
  remote_client::AppOptions o;
  std::string passFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value but comes last falls through to the unknown-option branch.
    const bool hasValue = i + 1 < argc;
    if (a == "--host" && hasValue) {
      o.session.host = argv[++i];
    } else if (a == "--port" && hasValue) {
      if (!wholeNumber(argv[++i], 1, 65535, o.session.port)) {
        std::fprintf(stderr, "hfamp-remote: --port takes 1 to 65535\n");
        return 2;
      }
    } else if (a == "--http" && hasValue) {
      if (!wholeNumber(argv[++i], 0, 65535, o.httpPort)) {
        std::fprintf(stderr, "hfamp-remote: --http takes 0 to 65535\n");
        return 2;
      }
    } else if (a == "--passphrase-file" && hasValue) {
      passFile = argv[++i];
    } else if (a == "--cat-link" && hasValue) {
      o.catLink = argv[++i];
    } else if (a == "--no-cat") {
      o.cat = false;
    } else if (a == "--no-ptt-cat") {
      o.pttOverCat = false;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--retry-refused") {
      o.session.retryRefused = true;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      std::fprintf(stderr, "hfamp-remote: unknown option %s\n", a.c_str());
      usage();
      return 2;
    }
  }
  std::string why, warning;
  // mayPrompt is true, so with no file and no variable the pass phrase is asked for on the
  // terminal.
  if (!remote_client::LoadPassphrase(passFile, true, o.session.passphrase, why, warning)) {
    std::fprintf(stderr, "hfamp-remote: %s\n", why.c_str());
    return 2;
  }
  if (!warning.empty()) std::fprintf(stderr, "hfamp-remote: %s\n", warning.c_str());
  // A variable that held it is not handed on to anything started later.
  unsetenv(remote_client::kPassphraseVariable);

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  // pause() below returns when either signal is caught, and the loop then sees gStop set.
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writes to a closed socket or pseudo-terminal then fail with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  remote_client::ClientApp app(o);
  // Exit status is 2 for bad options or pass phrase, 1 when the client cannot start and 0 for
  // --help; headless mode returns its own status.
  if (!app.start(why)) {
    std::fprintf(stderr, "hfamp-remote: %s\n", why.c_str());
    return 1;
  }
  int status = 0;
  if (o.headless) {
    status = app.runHeadless();
  } else {
    while (gStop == 0) pause();
  }
  // Reached in page mode after SIGINT or SIGTERM, and in headless mode when runHeadless returns.
  app.stop();
  return status;
}
