#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "client/shell/shell_codes.h"
#include "client/shell/tray_pictures.h"

using namespace orva::shell;

namespace {

// Pixels whose colours (composed over the panel colour) differ clearly.
int DifferentPixels(const QImage& a, const QImage& b, QColor panel) {
  auto over = [&](const QImage& img) {
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(panel);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
  };
  const QImage x = over(a), y = over(b);
  int count = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QColor u = x.pixelColor(c, r), v = y.pixelColor(c, r);
      if (std::abs(u.red() - v.red()) + std::abs(u.green() - v.green()) + std::abs(u.blue() - v.blue()) > 90) ++count;
    }
  return count;
}

TEST(TrayPictures, NinePicturesThatDifferAtTraySizes) {
  for (int size : {16, 22}) {
    for (int i = 0; i < kTrayPictureCount; ++i) {
      const QImage img = DrawTrayPicture(i, size);
      ASSERT_EQ(img.size(), QSize(size, size));
      for (int j = 0; j < i; ++j) {
        // At least a tenth of the square changes between any two states,
        // on a light and on a dark panel.
        for (QColor panel : {QColor(235, 235, 235), QColor(40, 40, 40)})
          EXPECT_GE(DifferentPixels(img, DrawTrayPicture(j, size), panel), size * size / 10)
              << i << " vs " << j << " at " << size;
      }
    }
  }
  EXPECT_TRUE(DrawTrayPicture(-1, 16).isNull());
  EXPECT_TRUE(DrawTrayPicture(kTrayPictureCount, 16).isNull());
  EXPECT_TRUE(TrayPictureIcon(kTrayPictureCount).isNull());
  EXPECT_FALSE(TrayPictureIcon(0).pixmap(22, 22).isNull());
}

// The sheet to look at: the nine pictures side by side at 16 and 22 pixels
// on a light and a dark panel, each row at real size and four times enlarged.
TEST(TrayPictures, SheetForLooking) {
  const int zoom = 4, cell = 22 * zoom + 8;
  QImage sheet(kTrayPictureCount * cell + 8, 4 * (cell + 30), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int y = 0;
  for (QColor panel : {QColor(235, 235, 235), QColor(40, 40, 40)}) {
    for (int size : {16, 22}) {
      p.fillRect(0, y, sheet.width(), cell + 30, panel);
      for (int i = 0; i < kTrayPictureCount; ++i) {
        const QImage img = DrawTrayPicture(i, size);
        p.drawImage(8 + i * cell, y + 3, img);
        p.drawImage(8 + i * cell, y + 28, img.scaled(size * zoom, size * zoom, Qt::IgnoreAspectRatio,
                                                     Qt::FastTransformation));
      }
      y += cell + 30;
    }
  }
  p.end();
  EXPECT_TRUE(sheet.save(QStringLiteral(ORVA_TEST_OUTPUT_DIR "/tray_pictures.png")));
  // One file per picture at 22 pixels, as the help pages show them.
  for (int i = 0; i < kTrayPictureCount; ++i)
    EXPECT_TRUE(DrawTrayPicture(i, 22).save(QStringLiteral(ORVA_TEST_OUTPUT_DIR "/tray%1.png").arg(i)));
}

}  // namespace
