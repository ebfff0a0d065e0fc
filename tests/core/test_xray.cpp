/*
 * Covers the x-ray line lookup, the spectrometer position calculation and the peak-calibration
 * correction. Before each test, KevLambdaTest writes a fixture application directory and loads the
 * settings, crystals and elements; it can overwrite one energy in the kit's XLINE.DAT to drive a
 * case. PositionTest sets a reference 2d and microns per unit for motors 1 and 2, and
 * ActualPositionTest adds crystal names and calibration slots on top of that. Failures are checked
 * through the fake operator's recorded boxes: text, title and flags.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>
#include <cstring>

#include "appdir/appdirkit.h"
#include "config/datafiles.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "motion/xray.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// ---- energies and wavelengths from XLINE.DAT ----

class KevLambdaTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // An ASSERT failing in SetUp stops the test before its body runs, so no test works on a
    // half-loaded setup.
    ASSERT_TRUE(writeAppDirectory(dir->path(), fixturePlan()));
    ASSERT_TRUE(InitINI());
    ASSERT_TRUE(InitCrystals());
    ASSERT_TRUE(InitElements());
  }

  // The kit's XLINE.DAT with one energy of element z replaced.
  void patchEnergy(int z, int line, float eV) {
    QByteArray bytes = kitXLineBytes();
    // The float's bits go through memcpy into an integer and are stored little-endian, 4 bytes per
    // line after the element's record start. In the cases below, ka is index 0, kb 1, la 2, lb 3
    // and ma 4.
    quint32 bits = 0;
    std::memcpy(&bits, &eV, sizeof bits);
    qToLittleEndian(bits, bytes.data() + xlineRecordOffset(z) + 4 * line);
    writeFile(fileNames().XLineFile, bytes);
  }
};

TEST_F(KevLambdaTest, AnEnergyOf6403Point8EvGivesItsKevAndWavelength) {
  // 6403.8 eV gives 6.4038 keV and 12398.54 / 6403.8 ≈ 1.93612 Å.
  patchEnergy(26, 0, 6403.8f);
  const auto r = XrayGetKevLambda("Fe", "ka");
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->keV, 6.4038f);
  EXPECT_FLOAT_EQ(r->lambda, float(12398.54 / 6403.8));
  EXPECT_NEAR(r->lambda, 1.93612f, 0.00001f);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(KevLambdaTest, TheKitFileGivesEachElementsOwnRecord) {
  struct Case {
    const char* element;
    const char* line;
    int z;
    int index;
  };
  // The "fe" and " KB " cases show that element and line are matched regardless of case and
  // surrounding blanks.
  for (const Case& c : {Case{"Fe", "ka", 26, 0}, Case{"fe", " KB ", 26, 1}, Case{"Si", "ka", 14, 0},
                        Case{"Pb", "ma", 82, 4}, Case{"Ba", "la", 56, 2}}) {
    SCOPED_TRACE(c.element);
    const float e = kitLineEnergy(c.z, c.index);
    // A positive kit energy is required first, so that each expected keV and wavelength is a real
    // value.
    ASSERT_GT(e, 0.0f);
    const auto r = XrayGetKevLambda(c.element, c.line);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->keV, e / 1000.0f);
    EXPECT_FLOAT_EQ(r->lambda, float(12398.54 / e));
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(KevLambdaTest, AnEmptyLineIsTheElementsDefaultLine) {
  const auto r = XrayGetKevLambda("Fe", "");
  ASSERT_TRUE(r);
  // An empty line falls back to the element's default, checked here to be "ka" after trimming,
  // which is record index 0.
  ASSERT_EQ(tables().ElementDefaultXrays[26].trimmed(), "ka");
  EXPECT_FLOAT_EQ(r->keV, kitLineEnergy(26, 0) / 1000.0f);
}

TEST_F(KevLambdaTest, LookupFailuresWarnWithTheirTexts) {
  // Fe lb is zeroed, so its lookup fails with the "no data" message that names the line file.
  patchEnergy(26, 3, 0.0f);
  struct Case {
    const char* element;
    const char* line;
    QString text;
  };
  const std::vector<Case> cases = {
      {"Xx", "ka", "Invalid element symbol"},
      {"", "ka", "Invalid element symbol"},
      {"Fe", "kc", "Invalid xray symbol"},
      {"Fe", "lb", "No x-ray data found in " + fileNames().XLineFile + " for Fe lb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    op.boxes.clear();
    // Every failure raises exactly one box with the function's name as its title and the same
    // flags value.
    EXPECT_FALSE(XrayGetKevLambda(c.element, c.line));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, c.text);
    EXPECT_EQ(op.boxes[0].title, "XrayGetKevLambda");
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
}

TEST_F(KevLambdaTest, ANegativeEnergyOrARecordBeyondAShortFileHasNoData) {
  patchEnergy(26, 0, -1.0f);
  EXPECT_FALSE(XrayGetKevLambda("Fe", "ka"));
  // The file is cut to 2 bytes past the start of Fe's record, so the ka energy cannot be read
  // whole. Two boxes in total show that each failure raised one.
  writeFile(fileNames().XLineFile, kitXLineBytes().left(int(xlineRecordOffset(26)) + 2));
  EXPECT_FALSE(XrayGetKevLambda("Fe", "ka"));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_TRUE(op.boxes[1].text.startsWith("No x-ray data found in "));
}

// ---- positions ----

class PositionTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    settings().NumberOfFixedSpecs = 1;
    settings().NumberOfTunableSpecs = 2;
    tables().Crystal2ds[ReferenceCrystal] = 8.742f;
    tables().MotMicronsPerUnit[1] = 1.0f;
    // Motor 2 has 8.742 / 100000 microns per unit, so on the reference crystal a position is
    // 100000 × λ.
    tables().MotMicronsPerUnit[2] = 8.742f / 100000.0f;
  }
};

// For order 1 the results follow λ × reference 2d / (2d × (1 − K) × microns per unit): motor 1 on
// 8.742 gives λ, and doubling 2d halves it.
TEST_F(PositionTest, UnitFactorAndNoRefractionGiveLambdaOnTheReferenceAndHalfOnTwiceIts2d) {
  const float lambda = float(12398.54 / 6403.8);
  const auto onReference = XrayCalculatePositions(0, 1, 1, 8.742f, 0.0f, lambda);
  ASSERT_TRUE(onReference);
  EXPECT_FLOAT_EQ(*onReference, lambda);
  const auto onTwice = XrayCalculatePositions(0, 1, 1, 2 * 8.742f, 0.0f, lambda);
  ASSERT_TRUE(onTwice);
  EXPECT_FLOAT_EQ(*onTwice, lambda / 2);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PositionTest, RefractionAndTheSpectrometerUnitEnterThePosition) {
  // Fe ka on LIF with sin(theta) x 100000 units.
  const float lambda = 1.936f;
  const auto p = XrayCalculatePositions(0, 2, 1, 4.0267f, 0.000053f, lambda);
  ASSERT_TRUE(p);
  // 193600 / (4.0267 × 0.999947) ≈ 48081.6, inside both bounds.
  EXPECT_NEAR(*p, 100000.0 * lambda / (4.0267 * (1 - 0.000053)), 0.05);
  EXPECT_NEAR(*p, 48000.0f, 200.0f);
}

TEST_F(PositionTest, ZeroInputsAndARefractionOfOneOrMoreAreRefused) {
  struct Case {
    int motor;
    int order;
    float twoD;
    float k;
    float lambda;
    QString text;
  };
  const std::vector<Case> cases = {
      {0, 1, 8.742f, 0.0f, 1.9f, "No spectrometer number specified"},
      {1, 1, 8.742f, 0.0f, 0.0f, "Lambda position is zero"},
      {1, 0, 8.742f, 0.0f, 1.9f, "Crystal order is zero"},
      {1, 1, 0.0f, 0.0f, 1.9f, "Crystal 2d is zero"},
      {0, 0, 0.0f, 0.0f, 0.0f, "No spectrometer number specified"},  // the first check wins
      {1, 1, 8.742f, 1.0f, 1.9f,
       "Crystal refraction constant K 1 is 1 or more, so no position can be calculated"},
      {1, 1, 8.742f, 1.5f, 1.9f,
       "Crystal refraction constant K 1.5 is 1 or more, so no position can be calculated"},
      {3, 1, 8.742f, 0.0f, 1.9f,
       "Microns per unit of motor 3 is zero, so no position can be calculated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    op.boxes.clear();
    EXPECT_FALSE(XrayCalculatePositions(0, c.motor, c.order, c.twoD, c.k, c.lambda));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, c.text);
    EXPECT_EQ(op.boxes[0].title, "XrayCalculatePositions");
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
}

TEST_F(PositionTest, ATableWithoutAReference2dHasNoPosition) {
  // A zero reference 2d stops the calculation even though the crystal's own 2d is valid.
  tables().Crystal2ds[ReferenceCrystal] = 0.0f;  // a short or blank-named record 3
  EXPECT_FALSE(XrayCalculatePositions(0, 1, 1, 4.0267f, 0.0f, 1.9f));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("The reference crystal (record 3) of ") +
                                  fileNames().CrystalsFile +
                                  " has no 2d spacing, so no position can be calculated");
  EXPECT_EQ(op.boxes[0].title, "XrayCalculatePositions");
}

// ---- peak calibration ----

class ActualPositionTest : public PositionTest {
 protected:
  void SetUp() override {
    PositionTest::SetUp();
    settings().UseMultiplePeakCalibrationOffset = true;
    // Two crystals are named in this table entry. Their 1-based order gives LIF index 1 and PET
    // index 2 in the calibration slots.
    tables().ScalNumberOfCrystals[3] = 2;
    tables().ScalCrystalNames[3] = {"LIF", "PET", "", "", "", ""};
  }
  std::array<float, 3>& slot(int spectrometer, int crystal, int line) {
    // Returns a reference, so tests write the three coefficients in place.
    return peakCalibration().coefficients[spectrometer][crystal][line];
  }
};

TEST_F(ActualPositionTest, CoefficientsLowerThePositionByTheirQuadratic) {
  slot(2, 1, 0) = {10.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(XrayCalculateActualPosition(0, 2, "LIF", 48000.0f), 47990.0f);
  EXPECT_FLOAT_EQ(XrayCalculateActualPosition(0, 2, " lif ", 48000.0f), 47990.0f);
  slot(2, 2, 2) = {1.0f, 0.001f, 1.0e-6f};
  // 1 + 0.001 × 1000 + 1e-6 × 1000² = 3, so 1000 becomes 997.
  EXPECT_FLOAT_EQ(XrayCalculateActualPosition(2, 2, "PET", 1000.0f), 997.0f);
}

TEST_F(ActualPositionTest, WithoutAnOffsetThePositionStaysAsItIs) {
  for (int line = 0; line < 6; ++line) slot(2, 1, line) = {10.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    int line;
    int motor;
    const char* crystal;
  };
  for (const Case& c :
       {Case{"lb", 3, 2, "LIF"}, Case{"ma", 4, 2, "LIF"}, Case{"mb", 5, 2, "LIF"},
        Case{"crystal not in the list", 0, 2, "TAP"}, Case{"no coefficients", 0, 2, "PET"},
        Case{"a stage motor", 0, 3, "LIF"}, Case{"no motor", 0, 0, "LIF"}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(XrayCalculateActualPosition(c.line, c.motor, c.crystal, 48000.0f), 48000.0f);
  }
  // With the setting off, even a filled slot leaves the position unchanged.
  settings().UseMultiplePeakCalibrationOffset = false;
  EXPECT_FLOAT_EQ(XrayCalculateActualPosition(0, 2, "LIF", 48000.0f), 48000.0f);
}

}  // namespace
}  // namespace zalto::test
