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
  // Before the window system decorates a window its frame is estimated; the
  // centre may then be off by up to half a title bar.
  EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 16) << where;
  EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 16) << where;
}

}  // namespace zalto::test
