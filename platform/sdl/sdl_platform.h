#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form_layout.h"
#include "platform.h"
#include "window_description.h"
#include "x_shm_view.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

// No display to open a window on: the program cannot start.
class DisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The platform on SDL2: one fixed-size window without boxes, the picture
// area drawn straight into the window surface, and the holders' pictures
// decoded once when the window is built.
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
  void create_window(std::string_view title);
  void release();
  void dispatch(const SDL_Event& event);
  void set_window_manager_hints(Display* display, unsigned long window);
  void fill(int x, int y, int w, int h, uint32_t rgb);
  void draw_picture_area();
  void present();

  FormLayout layout_;
  std::vector<IPictureDisp> holders_;  // by number: holders_[0] is Image1
  SDL_Window* window_ = nullptr;
  std::shared_ptr<SharedPixelMemory> shared_memory_;  // null where none could be made
  std::unique_ptr<XShmView> view_;  // draws on X11 with MIT-SHM; else surface_
  SDL_Surface* surface_ = nullptr;
  FormEvents* form_ = nullptr;
  IPictureDisp picture1_;
  bool picture_dirty_ = false;
  bool window_dirty_ = true;
};
