/*
 * Holds the start-up captions of the 17 used screens and copies them into the Kelomenu table,
 * whose 20 records are read and written only under captionLock. SetCaption and GetCaption change
 * or read one caption line after checking the screen, button and line numbers, so callers may pass
 * unchecked numbers.
 */
#include "ui/screen_table.h"

#include <mutex>

#include "core/works.h"

namespace {

// Start-up content of one screen: two caption lines for each button, and the long-press marks that
// go into ScreenRecord::longPress.
struct ScreenCaptions {
  const char* line[kButtons][2];
  uint8_t marks;
};

// Leading blanks position the captions on their buttons.
const ScreenCaptions kCaptions[kScreensUsed] = {
    // 0 main operating screen
    {{{"  MEM", "BANK 0"},
      {" IN-ATT", "0dB"},
      {"   ANT", "1"},
      {"  TUNE", ""},
      {"   SET", ""},
      {"   VIEW ", " 1 "}},
     kMarkButton1 | kMarkButton6},
    // 1 settings list
    {{{" BACK ", ""}, {"", ""}, {"    UP", ""}, {"  DOWN", ""}, {"", ""}, {"  ENTER", ""}}, 0},
    // 2 settings value edit
    {{{"", ""}, {" < ", ""}, {"   > ", ""}, {"      - ", ""}, {"     + ", ""}, {"  ENTER", ""}}, 0},
    // 3 tuner menu
    {{{" BACK ", ""},
      {" TUNE F", "   Off"},
      {"  TUNE", "   Off"},
      {"   ATU", ""},
      {"", ""},
      {"MANUAL", "Tune"}},
     0},
    // 4 manual tune
    {{{" BACK ", ""},
      {" down L", ""},
      {"   up L", ""},
      {" down C", ""},
      {"   up C", ""},
      {"STARTTX", ""}},
     kMarkButton1},
    // 5 error page
    {{{" BACK ", ""}, {"", ""}, {"", ""}, {"", ""}, {" Retry", ""}, {"Cancel", ""}}, 0},
    // 6 band table
    {{{" BACK", "PWROFF"},
      {" INTERF", ""},
      {"    UP", ""},
      {"  DOWN", ""},
      {"   UTIL", ""},
      {" ENTER", ""}},
     kMarkButton1},
    // 7 parameter edit
    {{{"BACK", ""},
      {"     < ", ""},
      {"      > ", ""},
      {"      - ", ""},
      {"     + ", ""},
      {"SAVE", ""}},
     0},
    // 8 save tune to bank
    {{{"  ESC", ""}, {"  BANK", "   0"}, {"   ANT", "     1"}, {"", ""}, {"", ""}, {"   SAVE", ""}},
     0},
    // 9 utilities
    {{{"BACK", ""}, {"  COPY", ""}, {"   RESET", ""}, {"", ""}, {"", ""}, {"", ""}}, 0},
    // 10 copy bank
    {{{"BACK", ""}, {" ORIGIN", ""}, {"  DEST", ""}, {"", ""}, {"", ""}, {" START", "COPY"}}, 0},
    // 11 reset bank
    {{{"BACK", ""}, {" BANK", ""}, {"", ""}, {"", ""}, {"", ""}, {" START", "RESET"}}, 0},
    // 12 list selection
    {{{" ESC", ""}, {"", ""}, {"     UP", ""}, {"  DOWN", ""}, {"    USB", ""}, {"  ENTER", ""}},
     0},
    // 13 filter edit
    {{{" BACK", ""},
      {"   NEXT", ""},
      {"   STEP", ""},
      {"      -", ""},
      {"       +", ""},
      {"   SAVE", ""}},
     0},
    // 14 status page
    {{{"BACK", "PWROFF"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}, kMarkButton1},
    // 15 filter file load
    {{{"BACK", ""},
      {"    UP", ""},
      {"  DOWN", ""},
      {" USB", "Search"},
      {"", ""},
      {"  LOAD", " File"}},
     0},
    // 16 confirmation
    {{{"", ""}, {"", ""}, {"", ""}, {"", ""}, {" NO", ""}, {"  YES", ""}}, 0},
};

// Checks against all 20 records, not only the 17 with start-up captions, so the spare records can
// be given captions too.
bool inRange(int screen, int button, int line) {
  return screen >= 0 && screen < kScreenRecords && button >= 0 && button < kButtons && line >= 0 &&
         line < 2;
}

}  // namespace

// Every record is reset first, so records 17 to 19 stay blank with no marks. The whole table is
// rewritten under one lock, so a reader never sees it half filled.
void InitScreenTable(Works& w) {
  std::lock_guard<std::mutex> lock(w.ui.captionLock);
  for (int s = 0; s < kScreenRecords; ++s) {
    ScreenRecord& r = w.ui.Kelomenu[s];
    r = ScreenRecord{};
    if (s >= kScreensUsed) continue;
    for (int b = 0; b < kButtons; ++b)
      for (int l = 0; l < 2; ++l) copyText(r.label[b][l], kCaptions[s].line[b][l]);
    // The main screen gets kMarkButton1 | kMarkButton6, that is 0x21.
    r.longPress = kCaptions[s].marks;
  }
}

void SetCaption(Works& w, int screen, int button, int line, const char* text) {
  // The range and null checks come before the lock, so a rejected call never waits for it.
  if (!inRange(screen, button, line) || text == nullptr) return;
  std::lock_guard<std::mutex> lock(w.ui.captionLock);
  copyText(w.ui.Kelomenu[screen].label[button][line], text);
}

void GetCaption(Works& w, int screen, int button, int line, char* out, size_t size) {
  // When there is room for at least the terminator, out is emptied first, so a rejected call
  // returns an empty string. A size of 0 leaves out untouched.
  if (size == 0) return;
  out[0] = '\0';
  if (!inRange(screen, button, line)) return;
  std::lock_guard<std::mutex> lock(w.ui.captionLock);
  copyBounded(out, size, w.ui.Kelomenu[screen].label[button][line]);
}
