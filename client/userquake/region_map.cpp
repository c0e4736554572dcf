#include "client/userquake/region_map.h"

#include <QPainter>

namespace orva::userquake {

using orva::quake::LoadBitmap;
using orva::quake::LoadResourcePicture;

QImage BaseRegionMap() {
  QImage map(kMapWidth, kMapHeight, QImage::Format_RGB32);
  map.fill(Qt::white);
  const QImage base = LoadResourcePicture(101);
  if (!base.isNull()) {
    QPainter p(&map);
    p.drawImage(QRect(0, 0, kMapWidth, kMapHeight), base);
  }
  return map;
}

void DrawLegend(QImage& map) {
  const QImage legend = LoadResourcePicture(106);
  if (legend.isNull()) return;
  QPainter p(&map);
  p.drawImage(kLegendX, kLegendY, legend);
}

void PaintMaskedRegion(QImage& map, const RegionEntry& region, QRgb colour, const QImage& mask) {
  if (mask.isNull() || region.w <= 0 || region.h <= 0) return;
  QImage box(region.w, region.h, QImage::Format_RGB32);
  box.fill(colour);
  QImage andMask(region.w, region.h, QImage::Format_RGB32);
  andMask.fill(Qt::white);
  {
    QPainter m(&andMask);
    m.drawImage(0, 0, mask);
  }
  QPainter p(&map);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.drawImage(region.x, region.y, box);
  p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  p.drawImage(region.x, region.y, andMask);
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.drawImage(region.x, region.y, box);
}

QFont MapLetterFont() {
  QFont f;
  f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                 QStringLiteral("VL PGothic")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(12);
  f.setBold(true);
  // Crisp edges, so that the outline is one pixel of black all round.
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

void WriteOutlined(QImage& map, int x, int y, const QString& text) {
  QPainter p(&map);
  p.setFont(MapLetterFont());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
  p.setPen(Qt::black);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) p.drawText(QRect(x + dx, y + dy, 0, 0), flags, text);
  p.setPen(Qt::white);
  p.drawText(QRect(x, y, 0, 0), flags, text);
}

const QImage& RegionMasks::Mask(int code) {
  auto it = masks_.find(code);
  if (it == masks_.end()) {
    QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QLatin1Char('0')));
    if (!mask.isNull()) mask = mask.convertToFormat(QImage::Format_RGB32);
    it = masks_.emplace(code, std::move(mask)).first;
  }
  return it->second;
}

void PaintUserQuakeRegion(QImage& map, const RegionTable& regions, RegionMasks& masks, const RegionPaint& paint) {
  const RegionEntry& r = regions.At(paint.code);
  PaintMaskedRegion(map, r, paint.colour, masks.Mask(paint.code));
  if (!paint.letter.isEmpty()) WriteOutlined(map, r.cx - 4, r.cy - 6, paint.letter);
}

void PaintPeerRegion(QImage& map, const RegionTable& regions, RegionMasks& masks, int code, qint32 count) {
  const RegionEntry& r = regions.At(code);
  PaintMaskedRegion(map, r, kPeerMapColour, masks.Mask(code));
  WriteOutlined(map, count < 10 ? r.cx - 4 : r.cx - 7, r.cy - 6, QString::number(count));
}

}  // namespace orva::userquake
