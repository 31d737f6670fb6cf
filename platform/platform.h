#pragma once

#include <cstdint>
#include <cstdlib>

#include "errors.h"
#include "picture.h"

// The handlers of a form and its picture area. The platform calls them only
// from inside `Platform::do_events`, except Activate, which it calls once
// when the window first becomes active.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void activate() = 0;
  virtual void picture1_click() = 0;
  virtual void picture1_dbl_click() = 0;
  virtual void picture1_key_press(int16_t& key_ascii) = 0;
  virtual void picture1_mouse_move(int16_t button, int16_t shift, float& x, float& y) = 0;
};

// The services a form calls. Errors are raised on the caller's side, from
// the statuses these return.
class Platform {
 public:
  virtual ~Platform() = default;
  // The holder Image<number> taken as a picture reference.
  virtual IPictureDisp image_picture(int number) = 0;
  // Picture1 keeps its own reference; the picture is on screen at the latest
  // once events are next processed.
  virtual CallStatus set_picture1_picture(const IPictureDisp& picture) = 0;
  // Runs the handlers of all pending window events, lets the window repaint,
  // then returns.
  virtual void do_events() = 0;
  // The counting loop: `passes` passes of fixed busy work, no events.
  virtual void busy_count(uint64_t passes) = 0;
  // Clears the form's own drawing surface.
  virtual CallStatus cls() = 0;
  // Ends the program at once; nothing of the form runs after it.
  [[noreturn]] void end_program() {
    end_process();
    std::abort();  // an end that came back would run the form on
  }

 protected:
  // Ends the process, or leaves by an exception; must not return.
  virtual void end_process() = 0;
};
