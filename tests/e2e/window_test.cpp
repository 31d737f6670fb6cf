#include "viewer_test.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

namespace {

using WindowTest = ViewerTest;

struct Property {
  Atom type = None;
  int format = 0;
  std::string bytes;            // format 8
  std::vector<long> numbers;    // format 32
};

Property read_property(Display* display, Window window, const char* name) {
  Property p;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         AnyPropertyType, &p.type, &p.format, &items, &after, &data) != Success) {
    return p;
  }
  if (p.format == 8) p.bytes.assign(reinterpret_cast<const char*>(data), items);
  if (p.format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    p.numbers.assign(longs, longs + items);
  }
  if (data) XFree(data);
  return p;
}

// The sunken edge: dark outer and darker inner ring at the top and left,
// white outer and light grey inner ring on the right. The picture area is
// taller than the window, so no bottom edge shows.
std::optional<uint32_t> border_colour(int x, int y) {
  if (x == kClientWidth - 1) return 0xFFFFFF;
  if (x == 0 || y == 0) return 0x808080;
  if (x == kClientWidth - 2) return 0xD4D0C8;
  if (x == 1 || y == 1) return 0x404040;
  return std::nullopt;
}

TEST_F(WindowTest, TitleSizeAndWindowManagerHints) {
  Display* display = session_.display();
  const Window window = session_.window();

  const auto wm_name = read_property(display, window, "WM_NAME");
  EXPECT_EQ(wm_name.type, XA_STRING);
  EXPECT_EQ(wm_name.bytes, kViewerTitle);
  const auto net_wm_name = read_property(display, window, "_NET_WM_NAME");
  if (net_wm_name.type != None) {
    EXPECT_EQ(net_wm_name.type, XInternAtom(display, "UTF8_STRING", False));
    EXPECT_EQ(net_wm_name.bytes, kViewerTitle);
  }

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.width, kClientWidth);
  EXPECT_EQ(attributes.height, kClientHeight);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, kClientWidth);
  EXPECT_EQ(hints.min_height, kClientHeight);
  EXPECT_EQ(hints.max_width, kClientWidth);
  EXPECT_EQ(hints.max_height, kClientHeight);

  // Move only; border and title but no buttons or menu.
  const auto motif = read_property(display, window, "_MOTIF_WM_HINTS");
  EXPECT_EQ(motif.type, XInternAtom(display, "_MOTIF_WM_HINTS", False));
  EXPECT_EQ(motif.format, 32);
  EXPECT_EQ(motif.numbers, (std::vector<long>{3, 4, 10, 0, 0}));
}

// The viewer draws through MIT-SHM where the server has it, else through
// SDL's window surface; both must put the same pixels on screen.
class PictureAreaTest : public ViewerTest, public ::testing::WithParamInterface<bool> {
 protected:
  PictureAreaTest()
      : ViewerTest(GetParam() ? std::vector<std::string>{}
                              : std::vector<std::string>{"-extension", "MIT-SHM"}) {}
};

INSTANTIATE_TEST_SUITE_P(Servers, PictureAreaTest, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "WithSharedMemory" : "WithoutSharedMemory";
                         });

TEST_P(PictureAreaTest, ShowsTheFrameUnscaledInsideASunkenBorder) {
  wait_until_playing();
  // Paused, so that no read can catch a frame half drawn: without MIT-SHM a
  // frame reaches the server in several requests.
  session_.type(XK_slash);
  ASSERT_TRUE(watch_.settle(hold_, kPatience)) << "\"/\" did not pause the animation";
  const auto& catalog = FrameCatalog::get();

  // One read is one consistent picture of the window; a read taken while
  // the screen showed no frame is taken again.
  std::vector<uint32_t> screen;
  std::optional<int> shown;
  for (const auto deadline = Clock::now() + kPatience; !shown && Clock::now() < deadline;) {
    screen = session_.read_pixels(0, 0, kClientWidth, kClientHeight);
    ASSERT_FALSE(screen.empty());
    std::vector<uint32_t> probe;
    for (const int row : catalog.probe_rows()) {
      const auto begin = screen.begin() + (FrameCatalog::kInsideY + row) * kClientWidth +
                         FrameCatalog::kInsideX;
      probe.insert(probe.end(), begin, begin + FrameCatalog::kVisibleWidth);
    }
    shown = catalog.identify(probe);
  }
  ASSERT_TRUE(shown) << "no frame on screen";
  const Picture& frame = catalog.frame(*shown);

  int border_faults = 0, frame_faults = 0;
  std::string first_fault;
  auto fault = [&](int& count, int x, int y, uint32_t want) {
    if (count++ == 0 && first_fault.empty()) {
      char text[96];
      std::snprintf(text, sizeof text, "(%d,%d) is %06X, not %06X", x, y,
                    screen[static_cast<size_t>(y * kClientWidth + x)], want);
      first_fault = text;
    }
  };
  for (int y = 0; y < kClientHeight; ++y) {
    for (int x = 0; x < kClientWidth; ++x) {
      const uint32_t got = screen[static_cast<size_t>(y * kClientWidth + x)];
      if (const auto edge = border_colour(x, y)) {
        if (got != *edge) fault(border_faults, x, y, *edge);
      } else {
        // Everything within the border is the frame, from its top-left
        // corner on: the frame's last columns and rows never show.
        const uint32_t want = frame.pixel(x - FrameCatalog::kInsideX, y - FrameCatalog::kInsideY);
        if (got != want) fault(frame_faults, x, y, want);
      }
    }
  }
  EXPECT_EQ(border_faults, 0) << "first: " << first_fault;
  EXPECT_EQ(frame_faults, 0) << "frame " << *shown << ", first: " << first_fault;
}

}  // namespace
