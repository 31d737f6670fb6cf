#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "form1.h"
#include "form1_description.h"
#include "sdl_platform.h"
#include "spread.h"
#include "xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Handlers for run(): activation only marks the window ready and returns, so
// run() returns with the window shown and active. Other events are ignored.
class Activation final : public FormEvents {
 public:
  void activate() override {}
  void picture1_click() override {}
  void picture1_dbl_click() override {}
  void picture1_key_press(int16_t&) override {}
  void picture1_mouse_move(int16_t, int16_t, float&, float&) override {}
};

std::unique_ptr<SdlPlatform> window;
std::string skip_reason;

// run() waits for activation without a limit; a window that never becomes
// active must end the program rather than hang it.
void activation_timed_out(int) {
  const char message[] = "window_bench: the window did not become active within 20 s\n";
  [[maybe_unused]] auto ignored = write(2, message, sizeof message - 1);
  _exit(1);
}

// Form1's own loop with the frame delay taken out: busy_count does nothing,
// and the do_events call that ends pass `passes` leaves Form1's endless loop
// by throwing LoopDone. With no window the pictures are empty references and
// nothing is shown, which leaves the cost of the loop's own logic.
class LoopPlatform final : public Platform {
 public:
  struct LoopDone {};
  static constexpr int kSetupEvents = 23;  // Form1's do_events calls before its loop

  LoopPlatform(SdlPlatform* window, int passes) : window_(window), passes_(passes) {}
  void type_commands_into(Form1* form) { commands_to_ = form; }

  IPictureDisp image_picture(int number) override {
    return window_ ? window_->image_picture(number) : IPictureDisp{};
  }
  CallStatus set_picture1_picture(const IPictureDisp& p) override {
    return window_ ? window_->set_picture1_picture(p) : CallStatus::ok;
  }
  void do_events() override {
    if (window_) window_->do_events();
    ++calls_;
    if (calls_ == kSetupEvents) {
      start_ = Clock::now();
    } else if (calls_ > kSetupEvents) {
      if (calls_ == kSetupEvents + passes_) {
        seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
        throw LoopDone{};
      }
      // A '+' typed in every pass, so the next pass also applies a command.
      if (commands_to_) {
        int16_t key = '+';
        commands_to_->picture1_key_press(key);
      }
    }
  }
  void busy_count(uint64_t) override {}
  CallStatus cls() override { return window_ ? window_->cls() : CallStatus::ok; }
  double seconds() const { return seconds_; }

 protected:
  void end_process() override { std::abort(); }

 private:
  SdlPlatform* window_;
  int passes_;
  Form1* commands_to_ = nullptr;
  int calls_ = 0;
  Clock::time_point start_;
  double seconds_ = 0;
};

// One frame shown: the picture set, then the repaint that do_events makes.
// `same:0` alternates frames, so that every repaint puts new pixels on
// screen; `same:1` sets one frame again and again, as a paused loop does.
void BM_show_frame(benchmark::State& state) {
  if (!window) {
    state.SkipWithError(skip_reason.c_str());
    return;
  }
  const bool same = state.range(0) != 0;
  std::array<IPictureDisp, 24> frames;
  for (int i = 0; i < 24; ++i) frames[static_cast<size_t>(i)] = window->image_picture(i + 1);
  size_t i = 0;
  for (auto _ : state) {
    window->set_picture1_picture(frames[i]);
    window->do_events();
    if (!same) i = (i + 1) % frames.size();
  }
}
BENCHMARK(BM_show_frame)->ArgName("same")->Arg(0)->Arg(1)->UseRealTime()
    ->Unit(benchmark::kMicrosecond)->Apply(with_spread);

// One pass of Form1's playback loop without its delay: apply the command,
// move, show. Args: window 0 leaves the showing out (no Xvfb needed);
// commands 1 types '+' in every pass so a command is applied each time.
void BM_loop_pass(benchmark::State& state) {
  const bool on_window = state.range(0) != 0;
  const bool commands = state.range(1) != 0;
  if (on_window && !window) {
    state.SkipWithError(skip_reason.c_str());
    return;
  }
  const int passes = on_window ? 240 : 24000;
  double seconds = 0;
  for (auto _ : state) {
    LoopPlatform loop(on_window ? window.get() : nullptr, passes);
    Form1 form(loop);
    if (commands) loop.type_commands_into(&form);
    try {
      form.activate();
    } catch (const LoopPlatform::LoopDone&) {
    }
    state.SetIterationTime(loop.seconds());
    seconds += loop.seconds();
  }
  state.counters["us_per_pass"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * passes);
}
BENCHMARK(BM_loop_pass)
    ->ArgNames({"window", "commands"})
    ->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(with_spread);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::optional<XvfbServer> xvfb;
  Activation activation;
  try {
    xvfb.emplace();
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    window = std::make_unique<SdlPlatform>(form1_description());
    signal(SIGALRM, activation_timed_out);
    alarm(20);
    window->run(activation);  // shows the window; returns once it is active
    alarm(0);
  } catch (const std::exception& e) {
    window.reset();
    skip_reason = std::string("skipped, no Xvfb window: ") + e.what();
    std::fprintf(stderr, "%s\n", skip_reason.c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window.reset();
  return 0;
}
