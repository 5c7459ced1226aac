// The actions behind the settings menu's service entries: the remote probe
// and the use mode, the updates, the power-off, the factory defaults, and
// opening the filter pages.
#pragma once

struct Works;

// The board transmits or reports a wake-up event: the service actions are
// refused with "Locked operation.".
bool ServiceRefused(Works& works);

// Opens (`open`) or closes the filter table page (kOverlayFilterTable) or
// the filter file page (kOverlayFilterFile, which lists the USB files).
void OpenFilterPage(Works& works, int overlayBit, bool open);

// "Use Mode", up or down: back to local use, or checks that remote use can
// work (transceiver, CAT port, audio) and records what is missing.
void RemoteProbe(Works& works);
// "Use Mode", enter: starts or stops the remote group and tells the
// front-panel controller (0x95 remote, 0xA5 local).
void ApplyUseMode(Works& works);

// "Remote Service", enter: opens the service shell when switched on.
void StartRemoteService(Works& works);
// "Software Update (UI)", enter: the update request.
void SoftwareUpdateRequest(Works& works);
// "Firmware Update", enter: puts the board into its reset for flashing.
void FirmwareUpdate(Works& works);
// "Turn Off Hardware", enter when armed: the controller switches the unit off.
void PowerOffHardware(Works& works);

// Factory default: bank files deleted, settings at their defaults, a new
// remote pass phrase, the board and the banks loaded again.
void InitVar_Default(Works& works);
// Complete reset: every setting and file at its default, then a reboot.
void CompleteReset(Works& works);
