// Filter files on a USB stick: the list, the check, and loading one as the
// filter table.
#include "station/filter_usb.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"
#include "station/filter_table.h"
#include "station/station_calls.h"

namespace {

// A filter file is a few hundred bytes; anything far larger is not one.
constexpr size_t kUsbFileMaxBytes = 64 * 1024;

enum UsbCheck : int { kUsbOk = 0, kUsbNotFound = 1, kUsbBadFormat = 2, kUsbWriteFailed = 3 };

bool regularFile(const std::string& folder, const dirent* e) {
  if (e->d_type == DT_REG) return true;
  if (e->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool endsWithTxt(const char* name) {
  size_t n = std::strlen(name);
  return n > 4 && std::strcmp(name + n - 4, ".txt") == 0;
}

// The amplifier path of the selected entry, or empty when none is selected.
std::string selectedPath(Works& w) {
  int idx = w.panel.usbFileIdx;
  if (idx < 0 || idx >= w.panel.usbFileCount || idx >= kUsbFilesMax) return {};
  return std::string(kUsbFolder) + "/" + w.panel.usbFiles[idx].name;
}

bool validRow(const FilterLine& f) {
  return f.fields == 3 && f.start >= 0 && f.start <= INT32_MAX && f.stop >= 0 &&
         f.stop <= INT32_MAX && (f.enabled == 0 || f.enabled == 1);
}

// Checks every row of the file; with `copy`, also collects its lines (line
// ends made plain line feeds) for writing them as the filter file.
int checkUsbFile(const std::string& path, std::string* copy) {
  struct stat st {};
  if (stat(mapPath(path).c_str(), &st) == 0 && st.st_size > static_cast<off_t>(kUsbFileMaxBytes)) {
    logError("USB filter file %s larger than %zu bytes", path.c_str(), kUsbFileMaxBytes);
    return kUsbBadFormat;
  }
  int row = 0;
  int result = kUsbOk;
  size_t bytes = 0;
  bool opened = ForEachLine(path, 511, [&](const std::string& line) {
    if (result != kUsbOk) return;
    bytes += line.size() + 1;
    if (bytes > kUsbFileMaxBytes) {
      logError("USB filter file %s larger than %zu bytes", path.c_str(), kUsbFileMaxBytes);
      result = kUsbBadFormat;
      return;
    }
    if (copy != nullptr) *copy += line + "\n";
    if ((!line.empty() && line[0] == ';') || table_numbers::blankLine(line.c_str())) return;
    FilterLine f = ParseFilterLine(line);
    const char* fmt =
        validRow(f) ? "USB Filter %i %lld,%lld,%x\n" : "!ERR USB Filter %i %lld,%lld,%x\n";
    // The file's numbers are 64-bit: a long on the 32-bit board would show
    // 4294967295 as -1.
    trace(fmt, row, static_cast<long long>(f.start), static_cast<long long>(f.stop),
          static_cast<unsigned>(f.enabled));
    if (!validRow(f)) result = kUsbBadFormat;
    ++row;
  });
  if (!opened) {
    trace("Filter File not FOUND!!\n");
    return kUsbNotFound;
  }
  return result;
}

}  // namespace

int ListFile_Filter(Works& w) {
  w.panel.usbFileState = kUsbNone;
  std::string folder = mapPath(kUsbFolder);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 1;
  trace("---------------READ FILE... %i\n", 4);
  int count = 0;
  int32_t pos = 0;
  // In the order of the folder, the first 16 .txt files.
  while (count < kUsbFilesMax) {
    const dirent* e = readdir(dir);
    if (e == nullptr) break;
    int32_t here = pos++;
    if (!regularFile(folder, e) || !endsWithTxt(e->d_name)) continue;
    if (std::strlen(e->d_name) > kUsbNameMax) {
      logError("USB file name too long, skipped: %.60s...", e->d_name);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(w.panel.usbFilesLock);
      UsbFileEntry& entry = w.panel.usbFiles[count];
      entry = UsbFileEntry{};
      copyText(entry.name, e->d_name);
      entry.pos = here;
    }
    trace("- %s \n", w.panel.usbFiles[count++].name);
  }
  closedir(dir);
  w.panel.usbFileCount = count;
  if (w.panel.usbFileIdx >= count || w.panel.usbFileIdx < 0) w.panel.usbFileIdx = 0;
  return 0;
}

int VeryfyFilterFileUSB(Works& w) {
  std::string path = selectedPath(w);
  if (path.empty()) {
    trace("Filter File not FOUND!!\n");
    return kUsbNotFound;
  }
  return checkUsbFile(path, nullptr);
}

int LoadFilterFileUSB(Works& w) {
  std::string path = selectedPath(w);
  if (path.empty()) {
    trace("Filter File not FOUND!!\n");
    return kUsbNotFound;
  }
  // Checked again as it is copied: the stick may have changed since.
  std::string text;
  int result = checkUsbFile(path, &text);
  if (result != kUsbOk) return result;
  if (!WriteOptSetFile(kFilterPath, text)) return kUsbWriteFailed;
  logInfo("filter file loaded from %s", path.c_str());
  LoadTabFiltri(w);
  SetFilterFromfreq(w);
  return kUsbOk;
}

void ExitFromFilterLoad(Works& w) {
  w.panel.usbFileCount = 0;
  w.panel.usbFileIdx = 0;
  w.panel.usbFileState = kUsbNone;
  w.panel.usbListPos = 0;
  w.ui.overlayFlags.fetch_and(~kOverlayFilterFile);
  w.services.RestoreWorkImage(w);
  w.ui.currentScreen = kScreenMain;
}
