#pragma once
// Codes, limits and fixed texts of the user-quake reports.
#include <QString>

namespace orva::userquake {

// Relay code of a user-quake report; the line carries six fields.
inline constexpr int kUserQuakeCode = 555;
inline constexpr int kUserQuakeFields = 6;
// Fields of a report line, in order.
enum ReportField { kDataSignature = 0, kDataExpiry, kPublicKey, kKeySignature, kKeyExpiry, kData };

// One report per key within this many second boundaries (sending and
// accepting alike); a report 241 seconds after the previous one goes out.
inline constexpr qint64 kReportIntervalSec = 240;
// Senders with this many strikes are refused while they stay in the table.
inline constexpr int kStrikeLimit = 5;
inline constexpr int kStrikeMax = 255;
inline constexpr int kDuplicateHistory = 500;
inline constexpr int kSenderTable = 100;
// A counted report after this many silent seconds starts a new event.
inline constexpr qint64 kEventGapSec = 40;
// The window's receiving timer stops once this many seconds have passed
// since the last report.
inline constexpr qint64 kReceivingQuietSec = 20;

// Region codes 1-899 are regions; 900 and above are special codes (900 not
// set, 901 not determined, 905 abroad) that never count.
inline constexpr int kFirstSpecialCode = 900;
inline constexpr int kCodeSlots = 1000;

// Sound played when an event is judged real.
inline const QString kSoundName = QStringLiteral("9");
// Told to the plugins whose name begins with "DEV" when an event is first shown.
inline const QString kShownNotice = QStringLiteral("UQSW Userquake-showed");

}  // namespace orva::userquake
