#pragma once

#include <array>
#include <cstdint>

#include "platform.h"
#include "state_value.h"

// The viewer's one window: its playback state, the frame table, and the
// handlers that play the frames and steer them.
class Form1 final : public FormEvents {
 public:
  explicit Form1(Platform& platform) : platform_(platform) {}

  // The playback state; every member starts empty.
  StateValue k;    // delay count: FrameDelay counts from 0 up to it
  StateValue l;    // index of the frame shown
  StateValue m;    // 1 while running backward
  StateValue mm;   // 1 while running forward after the run-forward command
  StateValue n;    // command and run flag: 1 running, 0 paused, or a command
  StateValue m1;   // m, n and mm as saved while mouse-step mode is on
  StateValue mm1;
  StateValue n1;
  StateValue nm;   // mouse-step mode: 1 on, 0 or empty off
  StateValue yyy;  // pointer Y of the latest move in mouse-step mode

  // Fills the frame table, then plays forever.
  [[noreturn]] void activate() override;
  void picture1_click() override;
  [[noreturn]] void picture1_dbl_click() override;
  void picture1_key_press(int16_t& key_ascii) override;
  void picture1_mouse_move(int16_t button, int16_t shift, float& x, float& y) override;

 private:
  void FrameDelay();

  Platform& platform_;
  std::array<IPictureDisp, 24> frames;
};
