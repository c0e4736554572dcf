#include "client/shell/tray_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "client/shell/shell_codes.h"

namespace orva::shell {

namespace {

// Everything is drawn on a 16 x 16 grid and scaled.
constexpr double kGrid = 16.0;
const QPointF kCentre(8.0, 8.0);
constexpr double kRadius = 7.3;

const QColor kGreen(0x2e, 0x9d, 0x48);
const QColor kGrey(0x86, 0x8c, 0x94);
const QColor kBlue(0x2f, 0x6f, 0xd1);
const QColor kTeal(0x12, 0x96, 0x96);
const QColor kAmber(0xe8, 0x9a, 0x10);
const QColor kRed(0xd0, 0x34, 0x2c);
const QColor kWhite(0xff, 0xff, 0xff);

QPen Stroke(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Disc(QPainter& p, const QColor& fill) {
  p.setPen(Stroke(fill.darker(160), 1.0));
  p.setBrush(fill);
  p.drawEllipse(kCentre, kRadius, kRadius);
}

// The program's sign: a seismograph trace; `narrow` draws it 0.8 times as
// wide, thinner, to fit inside a ring.
void Trace(QPainter& p, const QColor& colour, bool narrow = false) {
  QPolygonF points({{2.8, 8.3}, {5.0, 8.3}, {6.5, 4.3}, {8.3, 12.0}, {9.8, 6.0}, {10.9, 8.3}, {13.2, 8.3}});
  if (narrow)
    for (QPointF& point : points) point.setX(kCentre.x() + (point.x() - kCentre.x()) * 0.8);
  p.setPen(Stroke(colour, narrow ? 1.4 : 1.7));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(points);
}

void Line(QPainter& p, QPointF a, QPointF b, double width = 1.9) {
  p.setPen(Stroke(kWhite, width));
  p.drawLine(a, b);
}

void Dot(QPainter& p, QPointF c, double r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(c, r, r);
}

void Paint(QPainter& p, int index) {
  switch (index) {
    case kPictureJoined:  // green, the trace
      Disc(p, kGreen);
      Trace(p, kWhite);
      break;
    case kPictureNotConnected:  // grey, a flat line: no signal
      Disc(p, kGrey);
      Line(p, {4.0, 8.0}, {12.0, 8.0}, 2.0);
      break;
    case kPictureConnecting:  // blue, an arrow towards the server
      Disc(p, kBlue);
      Line(p, {3.8, 8.0}, {11.6, 8.0});
      p.drawPolyline(QPolygonF({{8.6, 4.9}, {11.8, 8.0}, {8.6, 11.1}}));
      break;
    case kPictureServerConnected:  // blue, a tick
      Disc(p, kBlue);
      Line(p, {4.3, 8.4}, {7.0, 11.0});
      Line(p, {7.0, 11.0}, {11.8, 5.0});
      break;
    case kPictureExchanging:  // blue, arrows up and down
      Disc(p, kBlue);
      Line(p, {5.6, 12.0}, {5.6, 4.3}, 1.6);
      p.drawPolyline(QPolygonF({{3.7, 6.3}, {5.6, 4.2}, {7.5, 6.3}}));
      Line(p, {10.4, 4.0}, {10.4, 11.7}, 1.6);
      p.drawPolyline(QPolygonF({{8.5, 9.7}, {10.4, 11.8}, {12.3, 9.7}}));
      break;
    case kPictureJoinStep: {  // teal, three linked peers
      Disc(p, kTeal);
      const QPointF a(8.0, 4.2), b(4.4, 10.9), c(11.6, 10.9);
      p.setPen(Stroke(kWhite, 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(QPolygonF({a, b, c}));
      Dot(p, a, 1.7);
      Dot(p, b, 1.7);
      Dot(p, c, 1.7);
      break;
    }
    case kPictureServerUnreachable:  // amber, an exclamation mark
      Disc(p, kAmber);
      Line(p, {8.0, 4.0}, {8.0, 8.9}, 2.3);
      Dot(p, {8.0, 11.9}, 1.3);
      break;
    case kPictureJoinedWithoutLinks:  // a green ring, the trace in green
      p.setPen(Stroke(kGreen, 2.2));
      p.setBrush(kWhite);
      p.drawEllipse(kCentre, kRadius - 0.6, kRadius - 0.6);
      Trace(p, kGreen.darker(115), true);
      break;
    case kPictureCutOff:  // red, a cross
      Disc(p, kRed);
      Line(p, {5.2, 5.2}, {10.8, 10.8}, 2.2);
      Line(p, {10.8, 5.2}, {5.2, 10.8}, 2.2);
      break;
    default:
      break;
  }
}

}  // namespace

QImage DrawTrayPicture(int index, int size) {
  if (index < 0 || index >= kTrayPictureCount || size <= 0) return {};
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / kGrid, size / kGrid);
  Paint(p, index);
  p.end();
  return img;
}

QIcon TrayPictureIcon(int index) {
  if (index < 0 || index >= kTrayPictureCount) return {};
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(QPixmap::fromImage(DrawTrayPicture(index, size)));
  return icon;
}

}  // namespace orva::shell
