#pragma once
// Pictures of the 600 x 450 region map: the base map with the legend, one
// region painted through its mask, the outlined letters and counts, and the
// whole peer map.
#include <QFont>
#include <QImage>
#include <QString>

#include <map>

#include "client/userquake/judgement.h"

namespace orva::userquake {

using orva::quake::RegionEntry;
using orva::quake::RegionTable;

inline constexpr int kMapWidth = 600;
inline constexpr int kMapHeight = 450;
inline constexpr int kLegendX = 542;
inline constexpr int kLegendY = 314;
// The colour of a region with peers on the peer map.
inline constexpr QRgb kPeerMapColour = 0xFFA0E0FF;  // 160, 224, 255

// The base region map (picture 101) as a fresh 600 x 450 image in
// Format_RGB32; white where the picture is missing.
QImage BaseRegionMap();
// The legend (picture 106) drawn at 542, 314.
void DrawLegend(QImage& map);

// Combines a region onto the map in three steps: a box of `colour` of the
// region's size with exclusive-or, the mask with and, the box with
// exclusive-or again. Inside the mask (black) the map takes the colour;
// outside (white) it stays as it was. A missing mask paints nothing.
void PaintMaskedRegion(QImage& map, const RegionEntry& region, QRgb colour, const QImage& mask);

// Writes `text` with its top left at (x, y): in black at the nine positions
// offset by -1, 0 and 1, then in white at the position itself.
void WriteOutlined(QImage& map, int x, int y, const QString& text);
// The face of the letters and counts (a Japanese proportional Gothic face).
QFont MapLetterFont();

// Region masks ("QU_" + three-digit code), loaded once each.
class RegionMasks {
 public:
  // The mask of a region as a Format_RGB32 image; null when there is none.
  const QImage& Mask(int code);

 private:
  std::map<int, QImage> masks_;
};

// One region of the user-quake map: colour through the mask, then the
// letter at (cx - 4, cy - 6) unless the paint has none.
void PaintUserQuakeRegion(QImage& map, const RegionTable& regions, RegionMasks& masks, const RegionPaint& paint);

// One region of the peer map: light blue through the mask, then its count
// starting at cx - 4 (below 10) or cx - 7, and cy - 6.
void PaintPeerRegion(QImage& map, const RegionTable& regions, RegionMasks& masks, int code, qint32 count);

}  // namespace orva::userquake
