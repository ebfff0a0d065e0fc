#pragma once
// Checks of where a window opens: centred on its screen and whole on it (the
// window tests run on a 1280 x 800 screen, the smallest the program supports).

#include <gtest/gtest.h>

#include <QScreen>
#include <QWidget>
#include <cstdlib>

namespace zalto::test {

inline void expectCentredAndWhole(const QWidget& window) {
  ASSERT_TRUE(window.isVisible()) << window.objectName().toStdString();
  ASSERT_NE(window.screen(), nullptr);
  const QRect available = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  const std::string where = window.objectName().toStdString() + " at " + std::to_string(frame.x()) +
                            "," + std::to_string(frame.y()) + " " + std::to_string(frame.width()) +
                            "x" + std::to_string(frame.height());
  EXPECT_TRUE(available.contains(frame)) << where;
  EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 2) << where;
  EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 2) << where;
}

}  // namespace zalto::test
