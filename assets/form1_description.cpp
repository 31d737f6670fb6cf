/*
 * Builds, once, the description of the viewer's single window: its title, client size in twips,
 * user scales, the bordered picture area and the frame holders, whose picture records sit in one
 * byte range bounded by two externally defined symbols.
 */
#include "form1_description.h"

// Bounds of the frame pictures' records; holder_sources reads them in order, Image1's first, and
// rejects any bytes left after the last.
extern "C" const uint8_t form1_records_begin[];
extern "C" const uint8_t form1_records_end[];

namespace {

// The order of this list decides nothing: holders are found by number.
constexpr std::string_view kHolders[] = {
    "Image24", "Image23", "Image22", "Image21", "Image20", "Image19", "Image18", "Image17",
    "Image16", "Image15", "Image14", "Image12", "Image11", "Image13", "Image10", "Image9",
    "Image8",  "Image7",  "Image6",  "Image5",  "Image4",  "Image3",  "Image2",  "Image1",
};

}  // namespace

const WindowDescription& form1_description() {
  // A function-local static: built on the first call, then the same object for every caller, so
  // its views into static data stay valid.
  static const WindowDescription description{
      .name = "Form1",
      .title = "Zevoze DodeZivudo   RerezidadAzovovor (as DazuzaRividuZuvuro)           "
               "Use: SpaceBar + - / * mouse , .      ESC to Quit",
      .client_width_twips = 15270,
      .client_height_twips = 11040,
      .scale = {0.0f, 0.0f, 10.4589825f, 11.8750029f},
      .picture = {.name = "Picture1",
                  .width_twips = 15270,
                  .height_twips = 11520,
                  .border_pixels = 2,
                  .scale = {0.0f, 0.0f, 14.882802f, 29.84375f}},
      .holders = kHolders,
      .holder_records = {form1_records_begin, form1_records_end},
  };
  return description;
}
