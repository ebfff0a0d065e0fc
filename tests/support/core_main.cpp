// Engine tests run with a core application only: no widgets exist here.
#include <gmock/gmock.h>

#include <QCoreApplication>

#include "rawdb.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  // A raw SQLite call that fails fails the test that made it.
  zalto::test::Raw::onFailure() = [](const std::string& what) { ADD_FAILURE() << what; };
  return RUN_ALL_TESTS();
}
