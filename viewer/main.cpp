/*
 * Starts the viewer: builds the platform from the form description, runs Form1 on it, and maps
 * failures to exit codes, 2 with no display and 1 for run-time and other errors.
 */
#include <cstdio>
#include <exception>

#include "form1.h"
#include "form1_description.h"
#include "sdl_platform.h"

int main() {
  try {
    SdlPlatform platform(form1_description());
    Form1 form(platform);
    platform.run(form);
  } catch (const DisplayUnavailable& e) {
    std::fprintf(stderr, "engine-viewer: %s\n", e.what());
    return 2;
  } catch (const PlatformError& e) {
    std::fprintf(stderr, "engine-viewer: run-time error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "engine-viewer: %s\n", e.what());
    return 1;
  }
  // A return from run is reported as 1 too.
  return 1;
}
