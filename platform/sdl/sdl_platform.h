#pragma once

#include <memory>
#include <stdexcept>

#include "form_layout.h"
#include "input_mapping.h"
#include "platform.h"
#include "window_description.h"

union SDL_Event;
struct SDL_WindowEvent;
struct SDL_Rect;

// No display to open a window on: the program cannot start.
class DisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform on SDL2: one fixed-size window without boxes, the picture
// area drawn into SDL's window surface, and the holders' pictures decoded
// once, from the moment the platform is built.
class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(const WindowDescription& description);
  ~SdlPlatform() override;
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  // Shows the window and calls the form's Activate handler once the window
  // first becomes active. Returns only if that handler does.
  void run(FormEvents& form);

  IPictureDisp image_picture(int number) override;
  CallStatus set_picture1_picture(const IPictureDisp& picture) override;
  void do_events() override;
  void busy_count(uint64_t passes) override;
  CallStatus cls() override;

 protected:
  void end_process() override;

 private:
  // Everything acquired from the system, released in reverse order both
  // when the platform goes and when the program ends.
  struct Session;

  void on_window_event(const SDL_WindowEvent& event);
  void dispatch(const SDL_Event& event);
  void renew_surface();
  void draw_form();
  void draw_picture(const SDL_Rect& area);
  void present();

  FormLayout layout_;
  InputMapper input_{layout_};
  std::unique_ptr<Session> session_;
  FormEvents* form_ = nullptr;
  IPictureDisp picture1_;
  bool surface_stale_ = false;  // SDL dropped the window surface
  bool picture_dirty_ = false;  // Picture1's pixels changed
  bool window_dirty_ = true;    // the whole window must be sent again
};
