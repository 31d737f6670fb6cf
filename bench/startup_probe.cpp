// Times whole runs of the viewer from launch to frame 0 on screen and takes
// each run's peak resident memory; optionally does the same for ImageMagick's
// `animate` on the frame files (launch to its window mapped) for comparison.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "form1_description.h"
#include "form_layout.h"
#include "holders.h"
#include "picture.h"
#include "child_process.h"
#include "frame_files.h"
#include "window_pixels.h"
#include "xvfb_server.h"

namespace {

// Milliseconds since `t0` as a double, so sub-millisecond times show in the report.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// `strict` makes missed targets end the program with status 3; without it only failed runs change
// the exit status.
struct Options {
  std::string viewer;
  std::string frames_dir;  // empty: no animate comparison
  int runs = 10;
  int animate_runs = 3;
  int warmup = 1;
  int linger_ms = 1000;
  int timeout_ms = 10000;
  bool strict = false;
};

// A time left at -1 means that point was never reached in the run.
struct RunResult {
  bool ok = false;
  double mapped_ms = -1;  // launch to the top-level window mapped
  double shown_ms = -1;   // launch to frame 0 on screen (viewer only)
  double rss_mib = 0;     // peak resident set, from wait4
  std::string note;
};

// Counts X errors instead of letting the default handler end the probe; matches() compares the
// count before and after a read to reject a read that raised one.
int x_errors = 0;
int count_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

// One display connection serves every run, so events left from an earlier run must be drained
// before each launch, or an old MapNotify would be taken for the new window.
class Probe {
 public:
  Probe(const std::string& display, const Picture& frame0, const FormLayout& layout)
      : display_name_(display), frame0_(frame0), layout_(layout) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) throw std::runtime_error("cannot open display " + display);
    XSetErrorHandler(count_error);
    root_ = DefaultRootWindow(dpy_);
    // Every top-level window mapped shows up as a MapNotify on the root.
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    int ev, err, major, minor;
    has_xtest_ = XTestQueryExtension(dpy_, &ev, &err, &major, &minor);
  }
  ~Probe() { XCloseDisplay(dpy_); }

  // Times launch to window mapped, then polls the window until its pixels equal frame 0, lingers,
  // asks the viewer to quit and takes its peak memory.
  RunResult run_viewer(const Options& o) {
    RunResult r;
    drain();
    const auto t0 = Clock::now();
    ChildProcess child = launch({o.viewer});
    const Window win = wait_for_map(child, t0, o.timeout_ms, r);
    if (!win) return finish(child, r, false);
    r.note = check_title(win);

    // Only the part of frame 0 that lies inside the border and within the client area can appear,
    // so the comparison is clipped to it; the probe row is the middle row of that part.
    const int b = layout_.border;
    const int w = std::min(layout_.inside_width, frame0_.width);
    const int h = std::min(layout_.visible_inside_height, frame0_.height);
    const int probe_row = h / 2;
    while (r.shown_ms < 0) {
      if (ms_since(t0) > o.timeout_ms) {
        r.note += "frame 0 not seen within the timeout; ";
        return finish(child, r, false);
      }
      // A zero wait only polls, so a crashed viewer ends the run at once rather than at the
      // timeout.
      if (const auto status = child.wait(Clock::duration::zero())) {
        r.note += "viewer ended early (" + describe_status(*status) + "); ";
        return finish(child, r, false);
      }
      // A cheap one-row look first; the whole picture area only when it fits.
      if (matches(win, b, b + probe_row, w, 1, 0, probe_row)) {
        // The time is taken after the one-row match and before the full read, so the full read's
        // own cost is not counted; if the full block differs, polling goes on.
        const double at = ms_since(t0);
        if (matches(win, b, b, w, h, 0, 0)) r.shown_ms = at;
      }
      if (r.shown_ms < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Keeps the viewer running so its peak memory includes the playback that follows frame 0.
    linger(o.linger_ms);

    // Escape ends the viewer with status 0.
    if (has_xtest_) {
      // Focus first so the faked key press goes to the viewer's window.
      XSetInputFocus(dpy_, win, RevertToPointerRoot, CurrentTime);
      const KeyCode esc = XKeysymToKeycode(dpy_, XK_Escape);
      XTestFakeKeyEvent(dpy_, esc, True, CurrentTime);
      XTestFakeKeyEvent(dpy_, esc, False, CurrentTime);
      XFlush(dpy_);
    } else {
      child.signal(SIGTERM);
    }
    // Peak memory is read only after the child has ended and been waited for.
    const auto status = child.wait(std::chrono::seconds(3));
    if (!status) {
      r.note += "did not end on Escape; ";
      return finish(child, r, false);
    }
    const bool clean = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!clean) r.note += "ended with " + describe_status(*status) + "; ";
    r.rss_mib = child.peak_rss_mib();
    r.ok = clean;
    return r;
  }

  // Launches ImageMagick's `animate` on the 24 frame files; success means only that a window was
  // mapped, with no pixel check.
  RunResult run_animate(const Options& o) {
    RunResult r;
    std::vector<std::string> args{"animate"};
    for (int i = 0; i < 24; ++i) args.push_back(frame_file(o.frames_dir, i));
    drain();
    const auto t0 = Clock::now();
    ChildProcess child = launch(args);
    if (!wait_for_map(child, t0, o.timeout_ms, r)) return finish(child, r, false);
    linger(o.linger_ms);
    child.signal(SIGTERM);
    if (!child.wait(std::chrono::seconds(3))) return finish(child, r, false);
    r.rss_mib = child.peak_rss_mib();
    r.ok = true;
    return r;
  }

 private:
  // XSync first, so every event the server has produced so far is in the queue before it is thrown
  // away.
  void drain() {
    XSync(dpy_, False);
    XEvent e;
    while (XPending(dpy_)) XNextEvent(dpy_, &e);
  }

  void linger(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    drain();
  }

  // The child's environment points DISPLAY at the Xvfb server and passes std::nullopt for
  // WAYLAND_DISPLAY.
  ChildProcess launch(const std::vector<std::string>& args) const {
    auto env = environment_with(current_environment(), "DISPLAY", display_name_);
    return ChildProcess::spawn(args, environment_with(std::move(env), "WAYLAND_DISPLAY", std::nullopt));
  }

  // Ends a failed run: kills the child at once, still records its peak memory and returns the same
  // result object.
  RunResult& finish(ChildProcess& child, RunResult& r, bool ok) {
    child.stop(SIGKILL, Clock::duration::zero());
    r.rss_mib = child.peak_rss_mib();
    r.ok = ok;
    return r;
  }

  // Takes the first MapNotify reported on the root, which the root's SubstructureNotify selection
  // delivers for each top-level window; returns window 0 on timeout or when the child ends first.
  Window wait_for_map(ChildProcess& child, Clock::time_point t0, int timeout_ms, RunResult& r) {
    for (;;) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == MapNotify && e.xmap.event == root_) {
          r.mapped_ms = ms_since(t0);
          return e.xmap.window;
        }
      }
      if (ms_since(t0) > timeout_ms) {
        r.note += "no window mapped within the timeout; ";
        return 0;
      }
      if (const auto status = child.wait(Clock::duration::zero())) {
        r.note += "ended before mapping a window (" + describe_status(*status) + "); ";
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // A differing title is only noted; it does not fail the run.
  std::string check_title(Window win) {
    const std::string want(form1_description().title);
    char* name = nullptr;
    std::string got;
    if (XFetchName(dpy_, win, &name) && name) {
      got = name;
      XFree(name);
    }
    return got == want ? "" : "title differs: \"" + got + "\"; ";
  }

  // Whether the window's w x h block at (x, y) equals frame 0's block at (fx, fy).
  bool matches(Window win, int x, int y, int w, int h, int fx, int fy) {
    const int errors_before = x_errors;
    const auto pixels = read_window_pixels(dpy_, win, x, y, w, h);
    // An empty read or a new X error, such as from a window already gone, counts as no match.
    if (pixels.empty() || x_errors != errors_before) return false;
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        // Window pixels are packed w per row; frame 0's pixels are offset by (fx, fy).
        if (pixels[static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)] !=
            frame0_.pixel(fx + col, fy + row)) {
          return false;
        }
      }
    }
    return true;
  }

  std::string display_name_;
  const Picture& frame0_;
  FormLayout layout_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  bool has_xtest_ = false;
};

struct Spread {
  double median = 0, min = 0, max = 0;
};

// Sorts a copy; an empty list gives zeros. With 4, 1, 3, 2 the sorted list is 1, 2, 3, 4, and the
// median is (2 + 3) / 2 = 2.5.
Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

void print_spread(const char* what, const char* unit, const std::vector<double>& v) {
  const Spread s = spread(v);
  std::printf("  %-28s median %8.1f %s   min %8.1f   max %8.1f   (%zu runs)\n", what, s.median, unit,
              s.min, s.max, v.size());
}

// Exit status 2 marks bad arguments, apart from 1 for failed runs and 3 for missed targets.
[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: startup_probe VIEWER [--runs N] [--warmup N] [--linger-ms MS]\n"
               "                     [--timeout-ms MS] [--animate FRAMES_DIR] [--animate-runs N]\n"
               "                     [--strict]\n");
  std::exit(2);
}

// `value` consumes the next argument and calls usage() when none is left; the first argument not
// starting with '-' is the viewer, and a second one is rejected.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) usage();
      return std::string(argv[++i]);
    };
    if (a == "--runs") o.runs = std::stoi(value());
    else if (a == "--warmup") o.warmup = std::stoi(value());
    else if (a == "--linger-ms") o.linger_ms = std::stoi(value());
    else if (a == "--timeout-ms") o.timeout_ms = std::stoi(value());
    else if (a == "--animate") o.frames_dir = value();
    else if (a == "--animate-runs") o.animate_runs = std::stoi(value());
    else if (a == "--strict") o.strict = true;
    else if (!a.empty() && a[0] != '-' && o.viewer.empty()) o.viewer = a;
    else usage();
  }
  if (o.viewer.empty() || o.runs < 1) usage();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  constexpr double kShownTargetMs = 200, kRssTargetMib = 95;
  try {
    // Frame 0 is decoded here, on one thread, as the reference the probe compares the window
    // against.
    const auto sources = holder_sources(form1_description());
    const auto frame0 = decode_pictures(std::span(sources).first(1), 1).at(0);
    XvfbServer xvfb;
    Probe probe(xvfb.display(), *frame0, form_layout(form1_description()));
    std::printf("Xvfb %s, 1280x1024x24; linger %d ms after the window shows\n",
                xvfb.display().c_str(), o.linger_ms);

    bool failed = false;
    std::vector<double> mapped, shown, rss;
    // Warm-ups run at negative i: with warmup 1 and runs 10, i goes from -1 to 9, printed as
    // warm-up 1, then runs 1 to 10.
    for (int i = -o.warmup; i < o.runs; ++i) {
      const RunResult r = probe.run_viewer(o);
      std::printf("viewer %s %2d: mapped %7.1f ms  frame 0 %7.1f ms  peak RSS %6.1f MiB  %s%s\n",
                  i < 0 ? "warm-up" : "run    ", i < 0 ? -i : i + 1, r.mapped_ms, r.shown_ms,
                  r.rss_mib, r.ok ? "ok" : "FAILED ", r.note.c_str());
      if (!r.ok) failed = true;
      // Warm-ups and failed runs stay out of the statistics, though a failed warm-up still makes
      // the exit status 1.
      if (i < 0 || !r.ok) continue;
      mapped.push_back(r.mapped_ms);
      shown.push_back(r.shown_ms);
      rss.push_back(r.rss_mib);
    }
    std::printf("%s\n", o.viewer.c_str());
    print_spread("launch to window mapped", "ms ", mapped);
    print_spread("launch to frame 0 on screen", "ms ", shown);
    print_spread("peak RSS", "MiB", rss);
    const Spread s = spread(shown), m = spread(rss);
    // Needs at least one good run; the time target is judged on the median and the memory target
    // on the largest peak.
    const bool met = !shown.empty() && s.median < kShownTargetMs && m.max < kRssTargetMib;
    std::printf("  targets: frame 0 < %.0f ms (median), peak RSS < %.0f MiB (max): %s\n",
                kShownTargetMs, kRssTargetMib, met ? "met" : "MISSED");

    if (!o.frames_dir.empty()) {
      std::vector<double> a_mapped, a_rss;
      for (int i = 0; i < o.animate_runs; ++i) {
        const RunResult r = probe.run_animate(o);
        std::printf("animate run %2d: mapped %7.1f ms  peak RSS %6.1f MiB  %s%s\n", i + 1,
                    r.mapped_ms, r.rss_mib, r.ok ? "ok" : "FAILED ", r.note.c_str());
        if (!r.ok) {
          failed = true;
          continue;
        }
        a_mapped.push_back(r.mapped_ms);
        a_rss.push_back(r.rss_mib);
      }
      std::printf("animate (ImageMagick) on %s/frame-NN.jpg\n", o.frames_dir.c_str());
      print_spread("launch to window mapped", "ms ", a_mapped);
      print_spread("peak RSS", "MiB", a_rss);
    }
    // Any failed viewer or animate run gives 1; otherwise missed targets give 3 only with
    // --strict.
    if (failed) return 1;
    return o.strict && !met ? 3 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_probe: %s\n", e.what());
    return 1;
  }
}
