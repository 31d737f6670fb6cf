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

// What the form shows at window pixel (x, y), whatever size the window has:
// the picture area (1018 x 768, taller than the window as opened) with its
// sunken edge, dark outer and darker inner ring at the top and left, white
// outer and light grey inner ring at the right and bottom; the frame within
// it from its top-left corner on; the form's grey beyond it.
uint32_t form_pixel(int x, int y, const Picture& frame) {
  constexpr int kAreaWidth = 1018, kAreaHeight = 768;
  if (x >= kAreaWidth || y >= kAreaHeight) return 0xD4D0C8;
  if (x == kAreaWidth - 1 || y == kAreaHeight - 1) return 0xFFFFFF;
  if (x == 0 || y == 0) return 0x808080;
  if (x == kAreaWidth - 2 || y == kAreaHeight - 2) return 0xD4D0C8;
  if (x == 1 || y == 1) return 0x404040;
  return frame.pixel(x - FrameCatalog::kInsideX, y - FrameCatalog::kInsideY);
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
  // The size is fixed; the place is the window manager's to choose.
  EXPECT_FALSE(hints.flags & (USPosition | PPosition));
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

struct Size {
  int width, height;
};

// How many pixels of one read of the window differ from the form showing
// `frame`, and the first of them.
std::pair<int, std::string> form_faults(const std::vector<uint32_t>& screen, Size size,
                                        const Picture& frame) {
  int count = 0;
  std::string first;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint32_t got = screen[static_cast<size_t>(y * size.width + x)];
      const uint32_t want = form_pixel(x, y, frame);
      if (got != want && count++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d,%d) is %06X, not %06X", x, y, got, want);
        first = text;
      }
    }
  }
  return {count, first};
}

// SDL sends the window's pixels through MIT-SHM where the server has it,
// else in plain requests; both must show the same.
class FormDrawingTest : public ViewerTest, public ::testing::WithParamInterface<bool> {
 protected:
  FormDrawingTest()
      : ViewerTest(GetParam() ? std::vector<std::string>{}
                              : std::vector<std::string>{"-extension", "MIT-SHM"}) {}
};

INSTANTIATE_TEST_SUITE_P(Servers, FormDrawingTest, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "WithSharedMemory" : "WithoutSharedMemory";
                         });

// The window's size is fixed, but a window manager may still impose another
// one: the viewer then draws the form anew, the picture unscaled at (2, 2),
// and plays on.
TEST_P(FormDrawingTest, IsWholeAtEverySizeTheWindowIsGiven) {
  wait_until_playing();
  // Paused, so that no read can catch a frame half drawn.
  session_.type(XK_slash);
  const auto paused = watch_.settle(hold_, kPatience);
  ASSERT_TRUE(paused) << "\"/\" did not pause the animation";
  const Picture& frame = FrameCatalog::get().frame(paused->frame);

  const Size sizes[] = {{kClientWidth, kClientHeight}, {1018, 737}, {700, 500}, {1100, 800}};
  for (const Size size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    if (size.width != kClientWidth || size.height != kClientHeight) {
      session_.resize_window(size.width, size.height);
    }
    // The form is redrawn once the viewer has taken the new size: look until
    // a read shows it whole, or report the last read.
    std::pair<int, std::string> faults{1, "no read"};
    for (const auto deadline = Clock::now() + kPatience;
         faults.first > 0 && Clock::now() < deadline;) {
      const auto screen = session_.read_pixels(0, 0, size.width, size.height);
      ASSERT_FALSE(screen.empty()) << "the window has gone";
      faults = form_faults(screen, size, frame);
    }
    EXPECT_EQ(faults.first, 0) << "frame " << paused->frame << ", first: " << faults.second;
  }
  session_.type(XK_plus);
  EXPECT_TRUE(watch_.next_change(kPatience)) << "the animation did not run on";
  EXPECT_FALSE(session_.wait_for_viewer_exit(0s)) << "the viewer ended";
}

}  // namespace
