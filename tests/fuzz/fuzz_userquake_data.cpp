// The data field of a user-quake report ("<peer ID>_<ddhhnn>,<region>") as
// the relay reads its region, and a stream of such regions through the
// judgement: event starts, caps, the area box, confidences, paints and the
// detail list must hold for any sequence of codes and clock steps.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "client/userquake/judgement.h"
#include "platform/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const orva::quake::RegionTable regions = [] {
    orva::quake::RegionTable t;
    t.LoadEmbedded();
    return t;
  }();
  using namespace orva::userquake;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Lines: the first is the peer counts, the others data fields; a line
  // that starts with "+" moves the clock by its number of seconds.
  const QStringList lines = orva::platform::cp932::toUnicode(bytes).split(QLatin1Char('\n'));
  PeerCountTable counts = PeerCountTable::FromList(lines.value(0));
  EventState state;
  JudgeSettings settings;
  settings.level = static_cast<int>(size % 6);
  settings.newJudge = size % 3 == 0 ? 0 : 1;
  settings.perView = size % 5 == 0 ? 0 : 1;
  qint64 now = 1800000000;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(QLatin1Char('+'))) {
      now += line.mid(1).toInt() % 100000;
      continue;
    }
    const QStringList parts = line.split(QLatin1Char(','));
    bool ok = false;
    const int region = parts.value(1).trimmed().toInt(&ok);
    if (parts.size() < 2 || !ok) continue;
    const CountOutcome out = CountReport(state, counts, regions, settings, region, now);
    if (out.open) OpeningPaints(state, counts, regions);
    if (out.repaint) PaintFor(state, counts, regions, region);
    if (out.updateTexts) MakeEventTexts(state, regions, now);
  }
  DetailListText(state, regions);
  return 0;
}
