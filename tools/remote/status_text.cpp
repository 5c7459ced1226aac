/*
 * Decodes the fixed-column status text into AmpStatus. A Reader pulls single digits and
 * blank-padded numbers from given columns and appends the name of each unreadable field to the
 * status's bad string, so decoding goes on past bad fields. StatusLine then formats the decoded
 * values as one key=value line.
 */
#include "status_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace remote_client {

namespace {

class Reader {
 public:
  Reader(std::string_view text, std::string& bad) : t_(text), bad_(bad) {}

  void flag(const char* name) {
    if (!bad_.empty()) bad_ += ' ';
    bad_ += name;
  }
  // A digit from `allowed` ("0123"), or -1.
  int digit(size_t pos, const char* allowed, const char* name) {
    const char c = t_[pos];
    for (const char* a = allowed; *a != '\0'; ++a)
      if (c == *a) return c - '0';
    flag(name);
    return -1;
  }
  // The number in columns pos .. pos + width - 1, blanks around it allowed.
  double number(size_t pos, size_t width, const char* name) {
    // An all-blank field, trailing characters strtod leaves over (as in "1.5x"), or an infinite or
    // NaN result flag the field and give NaN; " 1.50 " in columns 10 to 15 gives 1.5.
    std::string field(t_.substr(pos, width));
    size_t b = field.find_first_not_of(' ');
    size_t e = field.find_last_not_of(' ');
    if (b == std::string::npos) {
      flag(name);
      return NAN;
    }
    field = field.substr(b, e - b + 1);
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !std::isfinite(v)) {
      flag(name);
      return NAN;
    }
    return v;
  }

 private:
  std::string_view t_;
  std::string& bad_;
};

std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

}  // namespace

bool DecodeStatus(std::string_view text, AmpStatus& s) {
  s = AmpStatus{};
  if (text.size() != kStatusTextLen) {
    char why[64];
    std::snprintf(why, sizeof why, "length %zu instead of %zu", text.size(), kStatusTextLen);
    s.bad = why;
    return false;
  }
  Reader r(text, s.bad);
  const std::string band = trimmed(text.substr(0, 4));
  if (band != "----") s.band = band;
  s.workMode = r.digit(4, "012", "work_mode");
  s.attenuator = r.digit(5, "0123", "attenuator");
  const int idx = r.digit(6, "012", "antenna");
  // The antenna digit counts from 0 in the text, so '1' becomes antenna 2, and an unreadable digit
  // stays -1.
  s.antenna = idx < 0 ? -1 : idx + 1;
  s.ampBypass = r.digit(7, "01", "amp_bypass") == 1;
  s.tuner = text[8];
  if (s.tuner != 'T' && s.tuner != 'B' && s.tuner != 'N') {
    r.flag("tuner");
    s.tuner = '?';
  }
  // Column 9 and the byte 57 both say whether a tune runs.
  s.tuneRunning = r.digit(9, "01", "tune_running") == 1 || text[57] == 1;
  s.swr = r.number(10, 6, "swr");
  s.fwdW = r.number(16, 6, "fwd_w");
  s.inputW = r.number(22, 6, "input_w");
  s.heatsinkC = r.number(28, 4, "heatsink_c");
  s.supplyV = r.number(32, 4, "supply_v");
  s.currentA = r.number(36, 4, "current_a");
  const double bank = r.number(40, 2, "bank");
  // An unreadable bank stays -1; otherwise the double is truncated to an int.
  s.bank = std::isnan(bank) ? -1 : static_cast<int>(bank);
  const uint8_t err = static_cast<uint8_t>(text[42]);
  // Column 42 holds '0' for no error, or else a raw byte from 1 to 28 that stands for codes 0 to
  // 27, so byte 5 gives error 4.
  if (err == '0') {
    s.newestError = -1;
  } else if (err >= 1 && err <= kErrorCodes) {
    s.newestError = err - 1;
  } else {
    r.flag("newest_error");
    s.newestError = -1;
  }
  s.versions = trimmed(text.substr(43, 14));
  return true;
}

// Unreadable ints print as -1 and NaN numbers as printf renders NaN, so bad fields still show in
// the line.
std::string StatusLine(const AmpStatus& s) {
  char line[256];
  std::snprintf(line, sizeof line,
                "status band=%s mode=%d att=%d ant=%d bypass=%d tuner=%c tune=%d swr=%.2f "
                "fwd=%.1f in=%.2f temp=%.1f volt=%.1f amp=%.1f bank=%d error=%d",
                s.band.empty() ? "-" : s.band.c_str(), s.workMode, s.attenuator, s.antenna,
                s.ampBypass ? 1 : 0, s.tuner, s.tuneRunning ? 1 : 0, s.swr, s.fwdW, s.inputW,
                s.heatsinkC, s.supplyV, s.currentA, s.bank, s.newestError);
  return line;
}

}  // namespace remote_client
