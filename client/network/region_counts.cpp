#include "region_counts.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "client/network/server_link.h"
#include "protocol/codes.h"

namespace orva::network {

using orva::core::HandlerError;
using orva::core::NodeContext;
using orva::core::StatusField;
using orva::core::kErrOverflow;
using orva::core::kErrSubscript;
using orva::core::kErrTypeMismatch;

using namespace protocol;

RegionCounts::RegionCounts(NodeContext& ctx) : ctx_(ctx) {}

std::vector<RegionCounts::Pair> RegionCounts::ReadPairs(const QString& list) {
  std::vector<Pair> pairs;
  if (!list.isEmpty()) {
    for (const QString& pairText : list.split(QLatin1Char(';'))) {
      const qsizetype comma = pairText.indexOf(QLatin1Char(','));
      const QString codeText = comma < 0 ? pairText : pairText.left(comma);
      const QString countText = comma < 0 ? QString() : pairText.mid(comma + 1);
      bool codeOk = false;
      bool countOk = false;
      const int code = codeText.trimmed().toInt(&codeOk);
      const qint32 count = countText.trimmed().toInt(&countOk);
      if (!codeOk || !countOk) throw HandlerError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
      if (code < 1 || code > 999) throw HandlerError(kErrSubscript, QStringLiteral("Subscript out of range"));
      pairs.push_back({code, count, countText});
    }
  }
  return pairs;
}

qint64 RegionCounts::ListTotal(const QString& list) {
  qint64 total = 0;
  for (const Pair& p : ReadPairs(list)) total += p.count;
  return total;
}

void RegionCounts::ApplyRegionCounts(const QString& list) {
  // Read the whole list first: a bad pair must not leave half a list
  // applied under the previous total.
  const std::vector<Pair> pairs = ReadPairs(list);

  // Sums in 64 bits first: counts near the 32-bit limit must not wrap.
  std::array<qint64, kCodes / 10> tens{};
  std::array<qint64, kCodes / 100> hundreds{};
  qint64 total = 0;
  auto fits = [](qint64 v) { return v >= INT32_MIN && v <= INT32_MAX; };
  for (const Pair& p : pairs) {
    tens[p.code / 10] += p.count;
    hundreds[p.code / 100] += p.count;
    total += p.count;
    if (!fits(tens[p.code / 10]) || !fits(hundreds[p.code / 100]) || !fits(total))
      throw HandlerError(kErrOverflow, QStringLiteral("Overflow"));
  }

  regions_.fill(0);
  for (size_t i = 0; i < tens.size(); ++i) tens_[i] = static_cast<qint32>(tens[i]);
  for (size_t i = 0; i < hundreds.size(); ++i) hundreds_[i] = static_cast<qint32>(hundreds[i]);
  for (const Pair& p : pairs) {
    regions_[p.code] = p.count;
    const QString name = regionName_ ? regionName_(p.code) : QString();
    ctx_.WriteLog(name + QStringLiteral("では%1ピア").arg(p.count), kLogDetail);
    if ((p.code == 950 || p.code == 951) && p.countText == QStringLiteral("0") && toPlugins_) {
      toPlugins_(QStringLiteral("EEW%1 %2").arg(ctx_.settings.UseEEW).arg(p.code == 950 ? 0 : 1), false);
    }
  }
  totalPeers_ = static_cast<qint32>(total);
  ctx_.status.Set(StatusField::TotalPeers, QStringLiteral("%1ピア").arg(total));
  ctx_.WriteLog(QStringLiteral("ピア分布図をセットしました"), kLogProgress);
}

}  // namespace orva::network
