#pragma once
// What the user-quake tests share: the embedded region table, loaded once,
// and a screen that records what the subsystem shows on it.
#include <vector>

#include "client/userquake/user_quake.h"

namespace orva::userquake::test {

inline const RegionTable& Regions() {
  static const RegionTable table = [] {
    RegionTable t;
    t.LoadEmbedded();
    return t;
  }();
  return table;
}

struct RecordingScreen : UserQuakeScreen {
  void OpenUserQuakeWindow(const std::vector<RegionPaint>& p, bool noFocus, bool topMost) override {
    opened += 1;
    paints = p;
    lastNoFocus = noFocus;
    lastTopMost = topMost;
  }
  void PaintRegion(const RegionPaint& paint) override { repaints.push_back(paint); }
  void SetStartText(const QString& text) override { start = text; }
  void UpdateUserQuakeTexts(const EventTexts& t) override { texts = t; }
  int opened = 0;
  std::vector<RegionPaint> paints, repaints;
  bool lastNoFocus = false, lastTopMost = false;
  QString start;
  EventTexts texts;
};

}  // namespace orva::userquake::test
