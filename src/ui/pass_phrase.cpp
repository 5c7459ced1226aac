/*
 * Makes and edits the remote pass phrase. MakePassphrase builds a new one from the kernel's random
 * source. The editing functions read and change w.remote.Passphrase under PassphraseLock, while
 * the cursor lives in w.menu.passCursor, where a place one past the end means a character will be
 * added. PassphraseText and PassphraseCursor give the menu row its text and its highlighted
 * character.
 */
#include "ui/pass_phrase.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/setup_file.h"
#include "ui/menu_rules.h"

namespace {

constexpr size_t kCharCount = sizeof kPassphraseChars - 1;  // 62
// Bytes at or above this would favour the first characters.
constexpr unsigned kFairLimit = 256 - 256 % kCharCount;

// Retries after a signal interrupts the call and continues after partial reads. An error or a
// zero-length read fails the whole request.
bool randomBytes(unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The last place the cursor may take: one past the end (to add a
// character) while the pass phrase is shorter than its maximum.
int lastPlace(const std::string& p) {
  // Example: a 5-character phrase under the maximum gives place 5, the add position. A phrase at
  // the maximum gives its last character.
  return static_cast<int>(p.size() < kPassphraseMax ? p.size() : kPassphraseMax - 1);
}

std::string current(Works& w) {
  std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
  return w.remote.Passphrase;
}

}  // namespace

// Starts from "A" and adds six drawn characters, for seven in all. When no random bytes can be
// read, out is left unchanged.
bool MakePassphrase(std::string& out) {
  std::string made = "A";
  while (made.size() < 7) {
    unsigned char bytes[16];
    if (!randomBytes(bytes, sizeof bytes)) {
      logError("no random source for a new pass phrase: %s", std::strerror(errno));
      return false;
    }
    for (unsigned char b : bytes)
      if (b < kFairLimit && made.size() < 7) made += kPassphraseChars[b % kCharCount];
  }
  out = made;
  return true;
}

void PassphraseText(Works& w, std::string& out) {
  out = current(w);
  // While edited, the place after the end shows where a character is added.
  if (w.ui.currentScreen == kScreenValueEdit &&
      w.menu.passCursor == static_cast<int32_t>(out.size()) && out.size() < kPassphraseMax)
    out += "_";
}

void PassphraseKey(Works& w, int key) {
  std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
  std::string p = w.remote.Passphrase;
  int last = lastPlace(p);
  int cursor = menu::clampIndex(w.menu.passCursor, last + 1);
  // Left and Right wrap between place 0 and the last place.
  if (key == kMenuLeft) cursor = cursor == 0 ? last : cursor - 1;
  if (key == kMenuRight) cursor = cursor >= last ? 0 : cursor + 1;
  int d = menu::direction(key);
  if (d != 0) {
    if (cursor == static_cast<int>(p.size())) {
      // At the add position, Up appends the first character of the table and Down appends the
      // last.
      p += kPassphraseChars[d > 0 ? 0 : kCharCount - 1];
    } else {
      const char* at = std::strchr(kPassphraseChars, p[cursor]);
      // A character that is not in the table starts stepping from index 0.
      long i = at != nullptr && p[cursor] != '\0' ? at - kPassphraseChars : 0;
      p[cursor] = kPassphraseChars[menu::wrapIndex(i, d, kCharCount)];
    }
    copyText(w.remote.Passphrase, p.c_str());
  }
  w.menu.passCursor = cursor;
}

void PassphraseSave(Works& w) {
  writeSetup(w);
  w.menu.passCursor = 0;
}

bool PassphraseCursor(Works& w, const std::string& text, size_t& begin, size_t& end) {
  if (w.ui.currentScreen != kScreenValueEdit) return false;
  begin = static_cast<size_t>(w.menu.passCursor.load());
  // The appended "_" makes the add position fall inside the text, so that marker is the part
  // highlighted.
  if (begin >= text.size()) return false;
  end = begin + 1;
  return true;
}
