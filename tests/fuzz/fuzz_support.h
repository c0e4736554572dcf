#pragma once
// Small helpers shared by the fuzz targets: the input as bytes or as text,
// and the one Qt application object a target may need.
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "platform/cp932.h"

namespace orva::fuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input read as a wire line or file would be: code page 932.
inline QString Text(const uint8_t* data, size_t size) { return orva::platform::cp932::toUnicode(Bytes(data, size)); }

// A Qt application for the whole run (offscreen, no sound): a
// QGuiApplication when the target paints, else a QCoreApplication. Kept
// until the process ends (never destroyed: the fuzzer exits from inside a
// run); LLVMFuzzerInitialize calls it.
inline void EnsureApplication(bool gui) {
  static QCoreApplication* app = nullptr;
  if (app) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  if (gui) {
    app = new QGuiApplication(argc, argv);
  } else {
    app = new QCoreApplication(argc, argv);
  }
}

}  // namespace orva::fuzz
