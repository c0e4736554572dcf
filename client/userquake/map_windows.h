#pragma once
// The user-quake window "地震感知情報" and the peer map window "ピア分布図".
// Both show a 600 x 450 region map; they paint what they are given and hold
// no judgement of their own.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "client/userquake/judgement.h"
#include "client/userquake/region_map.h"

class QLabel;
class QPlainTextEdit;

namespace orva::userquake {

// Shows a map picture at its own size.
class MapSurface : public QWidget {
  Q_OBJECT
 public:
  explicit MapSurface(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  QSize sizeHint() const override { return {kMapWidth, kMapHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class UserQuakeWindow : public QWidget {
  Q_OBJECT
 public:
  explicit UserQuakeWindow(const RegionTable& regions, QWidget* parent = nullptr);

  // Base map, legend, the regions, then shown (without activation when
  // noFocus, above other windows when topMost). Starts the receiving timer.
  void Open(const std::vector<RegionPaint>& paints, bool noFocus, bool topMost);
  void Paint(const RegionPaint& paint);
  void SetStartText(const QString& text);
  void SetTexts(const EventTexts& texts);

  // The close question of a close by the user while receiving; true closes.
  std::function<bool()> confirmClose;
  // Asked every second by the receiving timer; false stops it.
  std::function<bool()> stillReceiving;
  // After the window closed (it is then done with).
  std::function<void()> closed;

  // What a close from the title bar does; false when the user kept it.
  bool UserClose();
  bool Receiving() const { return receiving_.isActive(); }
  QTimer& ReceivingTimer() { return receiving_; }

  const QImage& MapImage() const { return map_; }
  QString StartText() const;
  QString UpdateText() const;
  QString CountText() const;
  QString RateText() const;
  QString DetailText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool MayClose();

  const RegionTable& regions_;
  RegionMasks masks_;
  QImage map_;
  MapSurface* surface_;
  QLabel* start_;
  QLabel* update_;
  QLabel* count_;
  QLabel* rate_;
  QPlainTextEdit* detail_;
  QTimer receiving_;
  bool userClosing_ = false;
};

class PeerMapWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PeerMapWindow(const RegionTable& regions, QWidget* parent = nullptr);
  // Base map with every region of `regions` painted, the total, shown.
  void Present(const std::vector<std::pair<int, qint32>>& regions, const QString& totalText);

  const QImage& MapImage() const { return map_; }
  QString TotalText() const;

 private:
  const RegionTable& regions_;
  RegionMasks masks_;
  QImage map_;
  MapSurface* surface_;
  QLabel* total_;
};

}  // namespace orva::userquake
