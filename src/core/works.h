// The shared record: all run-time state of the controller.
//
// One Works is created by the entry point and handed by reference to every
// thread and operation. Its fields are grouped by the subsystem that writes
// them; each group is declared in that subsystem's own header, and Works
// gathers them so that every field is reached by its own name
// (works.Frequency, works.PwrFwd, works.setup->EnableCAT).
#pragma once

#include "amplink/link_state.h"
#include "amplink/telemetry_state.h"
#include "core/operating_point.h"
#include "core/process_state.h"
#include "display/display_state.h"
#include "links/links_state.h"
#include "protection/error_state.h"
#include "protection/thermal_state.h"
#include "remote/remote_state.h"
#include "settings/setup_record.h"
#include "station/calibration_state.h"
#include "station/station_state.h"
#include "tuner/tune_memory_state.h"
#include "tuner/tuner_state.h"
#include "ui/ui_state.h"

constexpr const char* kVersionText = "01.034";

struct Works : ProcessState,
               TransceiverLinks,
               LinkState,
               ThresholdState,
               BoardIdentity,
               Measurements,
               OperatingPoint,
               ThermalState,
               UiState,
               TunerState,
               TuneMemState,
               RemoteState,
               ErrorState,
               CalibrationState,
               StationState,
               DisplayState {
  Works() = default;
  Works(const Works&) = delete;
  Works& operator=(const Works&) = delete;

  SetupRecord setupStore{};
  // The setup record, reached as works.setup->Flag as everywhere else.
  SetupRecord* const setup = &setupStore;
};

// Writes the defaults of the record and of the named globals; sets running.
void InitGlobalVar(Works& works);

// Factory reset of the settings (used by the settings menu).
void InitCompleteVar(Works& works);
