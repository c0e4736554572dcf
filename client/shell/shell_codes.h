#pragma once
// Numbers of the desktop shell: the tray's mouse messages, the tray
// pictures and the sound codes.
#include <QString>

#include "client/core/ui.h"

namespace orva::shell {

// Mouse messages of the tray icon, by the numbers the click table takes.
enum TrayMessage : int {
  kTrayLeftDown = 0x201,
  kTrayLeftDouble = 0x203,
  kTrayRightDown = 0x204,
  kTrayRightDouble = 0x206,
  kTrayMiddleDown = 0x207,
  kTrayMiddleDouble = 0x209,
};

// The tray pictures are the tray interface's own.
using enum orva::core::TrayPicture;
using orva::core::kTrayPictureCount;

// Registration attempts before the tray icon is given up, and the wait
// between two of them.
constexpr int kTrayRegisterAttempts = 5;
constexpr int kTrayRetryMs = 2000;
// The tip holds at most this many characters.
constexpr int kTrayTipLength = 128;

// Sound codes: the file of code x is snd/Orva_Snd<x>.wav or .ogg.
inline const QString kSoundQuakeOther = QStringLiteral("0");
inline const QString kSoundQuake12 = QStringLiteral("1");
inline const QString kSoundQuake34 = QStringLiteral("2");
inline const QString kSoundQuake5 = QStringLiteral("3");
inline const QString kSoundQuake6 = QStringLiteral("4");
inline const QString kSoundTsunami = QStringLiteral("t");
inline const QString kSoundUserQuake = QStringLiteral("9");

// The playback monitor's period.
constexpr int kOggMonitorMs = 500;

}  // namespace orva::shell
