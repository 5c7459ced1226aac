// The services that lower layers call upwards: thread starters, the key
// dispatch behind the front panel, the labels and pictures of the screens
// behind the band and link code, the remote senders behind the links.
//
// One record holds them all. It is filled once, in app/ (or by a test's
// stand-in), with designated initialisers; a Service has no default, so a
// record that leaves one out does not compile. Calls that are not upward
// (the user interface calling the system or its own pages) are plain calls
// and have no place here.
#pragma once

#include <cstdint>
#include <type_traits>

struct Works;
enum StationLabel : int32_t;

template <typename Sig>
class Service;

template <typename R, typename... A>
class Service<R(A...)> {
 public:
  using Fn = R (*)(A...);
  // Implicit, so that a record is written as {.Name = Function, ...}.
  Service(Fn fn) : fn_(fn) {}  // NOLINT(google-explicit-constructor)
  Service() = delete;
  Service(decltype(nullptr)) = delete;
  // A lambda without captures, as tests write their stand-ins.
  template <typename F>
  requires std::is_convertible_v<F, Fn> Service(F fn)
      : fn_(fn) {}  // NOLINT(google-explicit-constructor)
  R operator()(A... args) const { return fn_(args...); }
  Fn target() const { return fn_; }

 private:
  Fn fn_;
};

struct Services {
  // The thread starters of the thread table (app/threads.h). The subsystems
  // switch their threads on with their settings; the error page's Retry and
  // Cancel start the amplifier link again.
  Service<void(Works&)> StartThreadRIX;
  Service<void(Works&)> StartThreadCATserial;
  Service<void(Works&)> StartThreadAudioWrite;
  Service<void(Works&)> StartThreadAudioRead;
  Service<void(Works&)> StartThreadCAT;
  Service<void(Works&)> StartRixReadFFT;
  Service<void(Works&)> StartThreadLANinfo;
  Service<void(Works&)> StartThreadSoket;
  Service<void(Works&)> StartThreadCommRemote;
  Service<void(Works&)> ExitThreadRemote;
  Service<void(Works&)> StartThreadLinear;

  // The error reset sends the board's start-up commands again
  // (amplink/command_link.h).
  Service<void(Works&)> InitMicroCmd;
  // Told of every error raised (true) or cleared: the board's controller
  // ignores it, the bench logs it.
  Service<void(Works&, int code, bool raised)> errorChanged;

  // The front panel's key events go to the key dispatch: key 1 to 6, flags
  // 0 for a short press or bit (key - 1) for a long press or a repeat; a
  // non-zero return asks for the next repeat.
  Service<int(Works&, int key, int flags)> keyEvent;

  // The screens behind the link and the station code: the attenuator
  // caption after a status reply, a main-screen label that the band
  // changed (text null: redraw from the record), the work picture again
  // when the file-loading overlay closes.
  Service<void(Works&)> SetAttenuatorLabel;
  Service<void(Works&, StationLabel label, const char* text)> labelChanged;
  Service<void(Works&)> RestoreWorkImage;

  // The remote senders: the CAT relay's replies ("CA"), the transceiver's
  // parameters ("PA") and spectrum ("SP", also from the USB spectrum
  // receiver), and the playback ring's reset when the transceiver's audio
  // goes off. The links call them upwards.
  Service<void(Works&, const char* text, int count)> sendWebSockCatFrame;
  Service<void(Works&, const uint8_t* data, int count)> sendWebSockSerParFrame;
  Service<void(Works&, const uint8_t* data, int count)> sendWebSockSerSpectrFrame;
  Service<void(Works&)> resetPlayback;

  // What the remote command words reach above the server: the attenuator
  // step as the front-panel key sets it (false when refused), and the
  // front-panel controller's mailbox (waits until the code is taken).
  Service<bool(Works&)> SetAtt;
  Service<void(Works&, int code)> CmandoTiny;
};
