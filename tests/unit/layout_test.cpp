/*
 * Checks the form description's fixed data, namely its caption text and its set of picture
 * holders, and the sizes and user-coordinate scale that form_layout derives from it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "form1_description.h"
#include "form_layout.h"

namespace {

TEST(Form1Description, TitleIsExact) {
  const std::string_view title = form1_description().title;
  EXPECT_EQ(title.size(), 120u);
  EXPECT_EQ(title,
            "Zevoze DodeZivudo   RerezidadAzovovor (as DazuzaRividuZuvuro)           "
            "Use: SpaceBar + - / * mouse , .      ESC to Quit");
  // Runs of more than one space: 3, 11 and 6, in that order.
  std::vector<size_t> runs;
  // Scans for runs of spaces: j walks to the end of the run that starts at i, and any run of two
  // or more is recorded; i then jumps past the run, or moves by one when title[i] is not a space.
  for (size_t i = 0; i < title.size();) {
    size_t j = i;
    while (j < title.size() && title[j] == ' ') ++j;
    if (j - i > 1) runs.push_back(j - i);
    i = j > i ? j : i + 1;
  }
  EXPECT_EQ(runs, (std::vector<size_t>{3, 11, 6}));
}

TEST(Form1Description, HoldsImage1ToImage24Once) {
  std::set<std::string_view> names(form1_description().holders.begin(),
                                   form1_description().holders.end());
  EXPECT_EQ(names.size(), 24u);
  // With 24 distinct names and each of Image1 to Image24 present, the set holds exactly those
  // names.
  for (int i = 1; i <= 24; ++i) EXPECT_TRUE(names.count("Image" + std::to_string(i))) << i;
}

TEST(FormLayout, SizesAndUserScale) {
  const FormLayout l = form_layout(form1_description());
  EXPECT_EQ(l.client_width, 1018);
  EXPECT_EQ(l.client_height, 736);
  EXPECT_EQ(l.picture_width, 1018);
  EXPECT_EQ(l.picture_height, 768);
  EXPECT_EQ(l.inside_width, 1014);
  EXPECT_EQ(l.inside_height, 764);
  // The inside sizes are the picture's less 4 each way, and the visible inside height is the
  // client height less 2.
  EXPECT_EQ(l.visible_inside_height, 734);

  EXPECT_EQ(l.user_x(0), 0.0f);
  EXPECT_EQ(l.user_y(0), 0.0f);
  EXPECT_EQ(l.user_x(1014), 14.882802f);
  EXPECT_NEAR(l.user_x(1013), 14.8681, 1e-4);
  EXPECT_EQ(l.user_y(733), 28.6328125f);
  // user_y is linear at 0.0390625 per pixel: 733 × 0.0390625 = 28.6328125.
  EXPECT_EQ(l.user_y(1), 0.0390625f);
  EXPECT_EQ(l.user_y(-40), -1.5625f);  // unclamped
  EXPECT_LT(l.user_x(-2), 0.0f);
  // Over the visible picture the pointer's product stays below 4258.
  EXPECT_LT(l.user_x(1013) * 10.0 * l.user_y(733), 4257.2);
}

}  // namespace
