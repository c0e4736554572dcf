// The program and tray icons embedded with client/core.
#include <gtest/gtest.h>

#include <QSet>

#include "client/core/icons.h"

namespace orva::core {
namespace {

TEST(Pictures, TrayIconsExistAndDifferByState) {
  QSet<QByteArray> seen;
  for (int i = 0; i <= 8; ++i) {
    const QImage img = LoadTrayImage(i);
    ASSERT_FALSE(img.isNull()) << i;
    seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
    EXPECT_FALSE(LoadTrayIcon(i).isNull()) << i;
  }
  EXPECT_EQ(seen.size(), 9);
  seen.clear();
  for (int i = 0; i <= 2; ++i) {
    const QImage img = LoadPluginTrayImage(i);
    ASSERT_FALSE(img.isNull()) << i;
    seen.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
  }
  EXPECT_EQ(seen.size(), 3);
  EXPECT_TRUE(LoadTrayImage(9).isNull());
  EXPECT_TRUE(LoadTrayImage(-1).isNull());
  EXPECT_TRUE(LoadPluginTrayImage(3).isNull());
  EXPECT_TRUE(LoadTrayIcon(9).isNull());
  EXPECT_FALSE(LoadProgramIcon().isNull());
  EXPECT_FALSE(LoadPluginProgramIcon().isNull());
}

}  // namespace
}  // namespace orva::core
