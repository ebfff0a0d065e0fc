// Where the stage axes and the rotation stand among the motors, for the
// stage sizes and tunable counts an instrument can have.

#include <gtest/gtest.h>

#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "shellfixture.h"

namespace zalto {
namespace {

struct LayoutCase {
  int tunable;
  int stage;
  int motorCount;
  int x;
  int rotation;
};

class MotorLayoutTest : public test::ShellFixture,
                        public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MotorLayoutTest, AnswersFromTheSettings) {
  const LayoutCase& c = GetParam();
  settings().NumberOfTunableSpecs = static_cast<int16_t>(c.tunable);
  settings().NumberOfStageMotors = static_cast<int16_t>(c.stage);
  const MotorLayout layout = MotorLayout::current();
  EXPECT_EQ(layout.motorCount(), c.motorCount);
  EXPECT_EQ(layout.stageMotor(Axis::X), c.x);
  EXPECT_EQ(layout.stageMotor(Axis::Y), c.x + 1);
  EXPECT_EQ(layout.stageMotorAt(2), layout.stageMotor(Axis::Z));
  EXPECT_EQ(layout.rotationMotor(), c.rotation);
  EXPECT_EQ(layout.hasAxis(Axis::Z), c.stage >= 3);
  EXPECT_EQ(layout.hasAxis(Axis::W), c.stage == 4);

  // Every motor is a spectrometer or a stage axis, never both.
  for (int m = 1; m <= layout.motorCount(); ++m) {
    EXPECT_NE(layout.isTunableMotor(m), layout.isStageMotor(m)) << m;
    if (layout.isStageMotor(m)) {
      ASSERT_TRUE(layout.axisOf(m).has_value());
      EXPECT_EQ(layout.stageMotor(*layout.axisOf(m)), m);
    }
  }
  EXPECT_FALSE(layout.isStageMotor(layout.motorCount() + 1));
  EXPECT_FALSE(layout.axisOf(0).has_value());
  EXPECT_FALSE(layout.isRotationMotor(0));
}

INSTANTIATE_TEST_SUITE_P(Stages, MotorLayoutTest,
                         ::testing::Values(LayoutCase{5, 4, 9, 6, 9},  // the usual instrument
                                           LayoutCase{0, 2, 2, 1, 0},  // a bare X-Y stage
                                           LayoutCase{3, 3, 6, 4, 0},  // no rotation
                                           // W would fall beyond the motor tables.
                                           LayoutCase{10, 4, 13, 11, 0},
                                           LayoutCase{9, 4, 13, 10, 13}));

}  // namespace
}  // namespace zalto
