// The shared record: all run-time state of the controller.
//
// One Works is created by the entry point and handed by reference to every
// thread and operation. Its fields are grouped by the subsystem that writes
// them; each group is declared in that subsystem's own header, and Works
// gathers them so that every field is reached by its own name
// (works.op.Frequency, works.meas.PwrFwd, works.setup->EnableCAT).
#pragma once

#include "amplink/link_state.h"
#include "amplink/telemetry_state.h"
#include "core/operating_point.h"
#include "core/process_state.h"
#include "core/services.h"
#include "display/display_state.h"
#include "input/input_state.h"
#include "links/cat_state.h"
#include "links/links_state.h"
#include "protection/error_state.h"
#include "protection/thermal_state.h"
#include "remote/remote_state.h"
#include "settings/setup_record.h"
#include "station/calibration_state.h"
#include "station/station_state.h"
#include "system/system_state.h"
#include "tuner/tune_memory_state.h"
#include "tuner/tuner_state.h"
#include "ui/menu_state.h"
#include "ui/panel_state.h"
#include "ui/ui_state.h"

constexpr const char* kVersionText = "01.034";

struct Works {
  // The services are the record's from the start: app/ gives the
  // controller's (ControllerServices), a test its stand-ins.
  explicit Works(const Services& wiring) : services(wiring) {}
  Works(const Works&) = delete;
  Works& operator=(const Works&) = delete;

  ProcessState proc;      // entry point, thread loops, start-up
  TransceiverLinks trx;   // transceiver link descriptors and requests
  CatLinkState cat;       // CAT relay and FT-817 link
  LinkState link;         // amplifier command link: ring, retries, state
  ThresholdState thresh;  // thresholds and settings sent to the board
  BoardIdentity board;    // what the board says it is
  Measurements meas;      // what the board measures (status replies)
  OperatingPoint op;      // frequency, antenna, attenuator, bypass, bank
  ThermalState thermal;   // temperature limits, fans, fan tables
  UiState ui;             // display settings, screens, meters, buttons
  PanelState panel;       // cursors of the table screens (key dispatch)
  TunerState tuner;       // tune value, automatic search
  TuneMemState tunemem;   // tune memory of the current bank
  RemoteState remote;     // remote server and audio settings
  ErrorState errors;      // active error list
  CalibrationState cal;   // detector calibration
  StationState station;   // band table, filters, drive-power request
  DisplayState display;   // picture placement
  SystemState sys;        // network state, update scheme, service requests
  MenuState menu;         // settings menu: position, choices, service arms
  InputState input;       // front panel: controller link, service start-up
  // The upward calls. Filled before any thread starts; a test may replace
  // one before it starts its threads.
  Services services;

  SetupRecord setupStore{};
  // The setup record, reached as works.setup->Flag as everywhere else.
  SetupRecord* const setup = &setupStore;
};

// Writes the defaults of the record and of the named globals; sets running.
void InitGlobalVar(Works& works);

// Factory reset of the settings (used by the settings menu).
void InitCompleteVar(Works& works);
