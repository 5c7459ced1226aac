#include "ui/key_table_menu.h"

#include "core/works.h"
#include "platform/platform.h"
#include "station/band_apply.h"
#include "station/band_table.h"
#include "station/banks.h"
#include "station/filter_table.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"
#include "ui/menu.h"
#include "ui/menu_catalogue.h"
#include "ui/menu_service.h"
#include "ui/work_image.h"

namespace {

// --- the steps the rows share ----------------------------------------------

// The parameter keys of the value edit screen.
template <int MenuKeyNo>
int modify(Works& w) {
  return ModifyParameter(w, MenuKeyNo);
}

// --- screens 1 and 2: the settings list and value edit -----------------------

int listBack(Works& w) {
  if (w.sys.updFlags & kUpdSoftwareArmed) return 0;
  w.ui.MessageFlags &= ~kMsgSoftwareUpdate;
  GoToScreen(w, kScreenMain);
  RestoreWorkImage(w);  // the view's picture again
  return 0;
}

int listUp(Works& w) {
  w.menu.passCursor = 0;
  MenuListStep(w, -1);
  return 0;
}

int listDown(Works& w) {
  w.menu.passCursor = 0;
  MenuListStep(w, 1);
  return 0;
}

// The list has no heading entries: every entry can be edited.
int listEnter(Works& w) { return GoToScreen(w, kScreenValueEdit); }

int editConfirm(Works& w) {
  ModifyParameter(w, kMenuEnter);
  int ov = w.ui.overlayFlags;
  if (ov & kOverlayBandTable) return GoToScreen(w, kScreenBandTable);
  if (ov & kOverlayFilterTable) return GoToScreen(w, kScreenFilterList);
  if (ov & kOverlayFilterFile) return GoToScreen(w, kScreenFilterFile);
  if ((w.sys.updFlags & kUpdSoftwareArmed) == 0) GoToScreen(w, kScreenSettings);
  return 0;
}

// --- screen 7: a band table row under edit ---------------------------------

int bandEditBack(Works& w) {
  LoadTabConfig(w, w.op.NumBanco);  // the edits are dropped
  w.panel.antennaField = -1;
  return GoToScreen(w, kScreenBandTable);
}
int bandFieldLeft(Works& w) {
  WrapCounter(w.panel.antennaField, -1, 5);
  return 0;
}
int bandFieldRight(Works& w) {
  WrapCounter(w.panel.antennaField, 1, 5);
  return 0;
}
int bandValueDown(Works& w) {
  ModifytabAntenna(w, 1);
  return 0;
}
int bandValueUp(Works& w) {
  ModifytabAntenna(w, 0);
  return 0;
}
int bandSave(Works& w) {
  SaveTabConfig(w, w.op.NumBanco);
  return 0;
}

// --- screens 8 to 11: save a tune, utilities, copy, reset ---------------------

int toMain(Works& w) { return GoToScreen(w, kScreenMain); }
int toBandTable(Works& w) { return GoToScreen(w, kScreenBandTable); }

int saveBankNext(Works& w) {
  WrapCounter(w.panel.saveBank, 1, w.op.MAXbank);
  return 0;
}
int saveAntennaNext(Works& w) {
  WrapCounter(w.panel.saveAntenna, 1, 3);
  return 0;
}
int saveTune(Works& w) {
  if (DecodeModoFromTuneval(w.tuner.TuneVal) == 3) {
    w.ui.MessageFlags |= kMsgBypassNotSaved;  // a bypass is not a tune
  } else {
    LoadTabAtu(w, w.panel.saveBank, w.panel.saveAntenna);
    InsertTuneToMem(w, w.panel.saveBank, w.panel.saveAntenna);
    LoadAllBankTable(w, w.op.NumBanco);
  }
  return GoToScreen(w, kScreenTunerMenu);
}

int toCopy(Works& w) {
  w.panel.copyOrigin = w.op.NumBanco.load();
  return GoToScreen(w, kScreenCopyBank);
}
int toReset(Works& w) {
  w.panel.resetBank = w.op.NumBanco.load();
  return GoToScreen(w, kScreenResetBank);
}
int copyOriginNext(Works& w) {
  WrapCounter(w.panel.copyOrigin, 1, w.op.MAXbank);
  return 0;
}
int copyDestNext(Works& w) {
  WrapCounter(w.panel.copyDest, 1, w.op.MAXbank);
  return 0;
}
int copyStart(Works& w) {
  int from = w.panel.copyOrigin, to = w.panel.copyDest;
  if (from == to)
    logError("bank %d not copied onto itself", from);
  else
    CopyBank(w, from, to);
  return GoToScreen(w, kScreenBandTable);
}
// The reset screen counts 0 .. MAXbank, the last meaning every bank.
int resetBankNext(Works& w) {
  WrapCounter(w.panel.resetBank, 1, w.op.MAXbank + 1);
  return 0;
}
int resetStart(Works& w) {
  // A search reads the tune tables being deleted: refused until it ends.
  if (w.tuner.AutoTuneRun != 0) {
    w.ui.MessageFlags |= kMsgLocked;
    return 0;
  }
  DeleteBank(w, w.panel.resetBank);
  w.op.bankLoaded = kBandApplyAgain;
  return GoToScreen(w, kScreenBandTable);
}

// --- screens 12 and 13: the filter table -----------------------------------

int filterListBack(Works& w) {
  if ((w.ui.overlayFlags & kOverlayFilterTable) == 0) return 0;
  w.ui.overlayFlags &= ~kOverlayFilterTable;
  GoToScreen(w, kScreenSettings);
  RestoreWorkImage(w);  // the settings list's page
  return 0;
}
// USB: the filter files on a stick in place of the table (the settings
// list reaches them otherwise only through its hidden "Load File" entry).
int filterListUsb(Works& w) {
  w.ui.overlayFlags &= ~kOverlayFilterTable;
  OpenFilterPage(w, kOverlayFilterFile, true);
  return GoToScreen(w, kScreenFilterFile);
}
int filterRowUp(Works& w) {
  FilterSelectRow(w, -1);
  return 0;
}
int filterRowDown(Works& w) {
  FilterSelectRow(w, 1);
  return 0;
}
int filterOpen(Works& w) {
  FilterOpenRow(w);
  return GoToScreen(w, kScreenFilterEdit);
}
int filterEditBack(Works& w) {
  w.panel.filterStepIdx = 0;
  w.panel.filterEditState = kFilterEditing;
  return GoToScreen(w, kScreenFilterList);
}
int filterNextField(Works& w) {
  FilterNextField(w);
  return 0;
}
int filterNextStep(Works& w) {
  FilterNextStep(w);
  return 0;
}
int filterMinus(Works& w) {
  FilterEditValue(w, false);
  return 0;
}
int filterPlus(Works& w) {
  FilterEditValue(w, true);
  return 0;
}
int filterSave(Works& w) {
  FilterSaveRow(w);
  return 0;
}

// --- screens 15 and 16: a filter file from the USB stick ----------------------

int fileBack(Works& w) {
  if (w.ui.overlayFlags & kOverlayFilterFile) ExitFromFilterLoad(w);
  return 0;
}
int fileStep(Works& w, int delta) {
  w.panel.usbFileState = kUsbNone;
  WrapCounter(w.panel.usbFileIdx, delta, w.panel.usbFileCount);
  return 0;
}
int fileUp(Works& w) { return fileStep(w, -1); }
int fileDown(Works& w) { return fileStep(w, 1); }
int fileSearch(Works& w) {
  if (ListFile_Filter(w) != 0) logError("USB folder %s cannot be read", kUsbFolder);
  return 0;
}
int fileCheck(Works& w) {
  if (VeryfyFilterFileUSB(w) != 0) {
    w.panel.usbFileState = kUsbFormatError;
    return 0;
  }
  w.panel.usbFileState = kUsbAccepted;
  return GoToScreen(w, kScreenConfirm);
}
int confirmNo(Works& w) {
  w.panel.usbFileState = kUsbNone;
  return GoToScreen(w, kScreenFilterFile);
}
// "YES" loads the file it asked about, then leaves the list; a file that no
// longer passes (the stick changed) stays unloaded and is reported.
int confirmYes(Works& w) {
  if (LoadFilterFileUSB(w) != 0) {
    w.panel.usbFileState = kUsbFormatError;
    return GoToScreen(w, kScreenFilterFile);
  }
  ExitFromFilterLoad(w);
  return 0;
}

constexpr KeyRow none = kNoKey;

}  // namespace

const ScreenKeys kMenuScreenKeys[] = {
    {kScreenSettings, {both(listBack), none, both(listUp), both(listDown), none, both(listEnter)}},
    {kScreenValueEdit,
     {none, both(modify<kMenuLeft>), both(modify<kMenuRight>), both(modify<kMenuDown>),
      both(modify<kMenuUp>), both(editConfirm)}},
    {kScreenBandEdit,
     {both(bandEditBack), both(bandFieldLeft), both(bandFieldRight), both(bandValueDown),
      both(bandValueUp), both(bandSave)}},
    {kScreenSaveTune,
     {both(toMain), both(saveBankNext), both(saveAntennaNext), none, none, both(saveTune)}},
    {kScreenUtilities, {both(toBandTable), both(toCopy), both(toReset), none, none, none}},
    {kScreenCopyBank,
     {both(toBandTable), both(copyOriginNext), both(copyDestNext), none, none, both(copyStart)}},
    {kScreenResetBank,
     {both(toBandTable), both(resetBankNext), none, none, none, both(resetStart)}},
    {kScreenFilterList,
     {both(filterListBack), none, both(filterRowUp), both(filterRowDown), both(filterListUsb),
      both(filterOpen)}},
    {kScreenFilterEdit,
     {both(filterEditBack), both(filterNextField), both(filterNextStep), both(filterMinus),
      both(filterPlus), both(filterSave)}},
    {kScreenFilterFile,
     {both(fileBack), both(fileUp), both(fileDown), both(fileSearch), none, both(fileCheck)}},
    {kScreenConfirm, {none, none, none, none, both(confirmNo), both(confirmYes)}},
};
const int kMenuScreenKeyCount = static_cast<int>(std::size(kMenuScreenKeys));

const KeyRow* FindMenuKey(int screen, int key) {
  return FindKeyRow(kMenuScreenKeys, kMenuScreenKeyCount, screen, key);
}

bool DecodeMenuKey(Works& w, int key, int flags, int& repeat) {
  repeat = 0;
  const KeyRow* row = FindMenuKey(w.ui.currentScreen, key);
  if (row == nullptr) return false;
  KeyAction a = KeyIsLong(key, flags) ? row->longPress : row->shortPress;
  if (a != nullptr) repeat = a(w);
  return true;
}
