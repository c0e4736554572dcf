#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdio>

#include "client/core/ogg_player.h"
#include "client/shell/shell_codes.h"
#include "client/shell/sounds.h"

using namespace orva;
using namespace orva::core;

using namespace orva::shell;

namespace {

struct RecordingWav : WavPlayer {
  QStringList played;
  void PlayAsync(const QString& path) override { played << path; }
};

// The library's four operations, recorded; the position is set by the test.
struct FakeOgg : OggOutput {
  bool available = true;
  qint64 position = 0;
  QStringList calls;
  bool Available() const override { return available; }
  void Play(const QString& path) override { calls << QStringLiteral("play ") + QFileInfo(path).fileName(); }
  void SetVolume(int volume) override { calls << QStringLiteral("volume %1").arg(volume); }
  qint64 PlaybackPos() override { return position; }
  void End() override { calls << QStringLiteral("end"); }
};

struct Fixture {
  QTemporaryDir dir;
  QString folder = dir.path() + QLatin1Char('/');
  RecordingWav wav;
  FakeOgg ogg;
  QTimer monitor;
  QStringList log;
  Sounds sounds{folder, wav, ogg, monitor, [this](const QString& t, int level) { log << QStringLiteral("%1 %2").arg(level).arg(t); }};
  Fixture() {
    QDir().mkpath(folder + QStringLiteral("snd"));
    sounds.probeDevice = [](QString*) { return true; };
  }
  void Touch(const QString& name) {
    QFile f(folder + QStringLiteral("snd/") + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
};

TEST(Sounds, WavBeforeOggAndTheOggFileHandedOnEvenWhenMissing) {
  Fixture f;
  f.Touch(QStringLiteral("Orva_Snd9.wav"));
  f.Touch(QStringLiteral("Orva_Snd9.ogg"));
  f.sounds.PlayNamedSound(kSoundUserQuake);
  f.sounds.PlayNamedSound(kSoundTsunami);
  EXPECT_EQ(f.wav.played, QStringList{f.folder + QStringLiteral("snd/Orva_Snd9.wav")});
  // The WAV sound is not the Ogg player's: it neither plays nor is monitored there.
  EXPECT_EQ(f.ogg.calls, QStringList{QStringLiteral("play Orva_Sndt.ogg")});
  EXPECT_TRUE(f.sounds.OggPlaying());
  EXPECT_TRUE(f.monitor.isActive());
}

TEST(Sounds, VolumeIsHalfOfTheSixteenBitRange) {
  EXPECT_EQ(OggVolumeFor(100), 32767);
  EXPECT_EQ(OggVolumeFor(50), 16383);
  EXPECT_EQ(OggVolumeFor(0), 0);
  Fixture f;
  f.sounds.SetOggVolume(50);
  EXPECT_EQ(f.ogg.calls, QStringList{QStringLiteral("volume 16383")});
  f.ogg.available = false;
  f.sounds.SetOggVolume(100);
  f.sounds.PlayOgg(f.folder + QStringLiteral("snd/Orva_Snd1.ogg"));
  EXPECT_EQ(f.ogg.calls.size(), 1);  // no library: no further call reaches it
  EXPECT_FALSE(f.sounds.OggPlaying());
  EXPECT_FALSE(f.monitor.isActive());
}

TEST(Sounds, SecondOggStopsTheFirstAndTheMonitorEndsAStandingPosition) {
  Fixture f;
  f.sounds.PlayOgg(QStringLiteral("/a/Orva_Snd1.ogg"));
  f.sounds.PlayOgg(QStringLiteral("/a/Orva_Snd3.ogg"));
  EXPECT_EQ(f.ogg.calls, (QStringList{QStringLiteral("play Orva_Snd1.ogg"), QStringLiteral("end"),
                                     QStringLiteral("play Orva_Snd3.ogg")}));
  EXPECT_EQ(f.monitor.interval(), 500);
  f.ogg.calls.clear();
  f.ogg.position = 100;
  f.sounds.MonitorTick();
  f.ogg.position = 600;
  f.sounds.MonitorTick();
  EXPECT_TRUE(f.sounds.OggPlaying());
  EXPECT_TRUE(f.ogg.calls.isEmpty());
  f.sounds.MonitorTick();  // the position stands still: the sound has ended
  EXPECT_EQ(f.ogg.calls, QStringList{QStringLiteral("end")});
  EXPECT_FALSE(f.sounds.OggPlaying());
  EXPECT_FALSE(f.monitor.isActive());
  EXPECT_EQ(f.sounds.LastPosition(), 600);
  f.sounds.MonitorTick();
  f.sounds.Shutdown();
  EXPECT_EQ(f.ogg.calls.size(), 1);  // nothing plays: neither tick nor shutdown ends again
}

TEST(Sounds, ShutdownStopsThePlayingSound) {
  Fixture f;
  f.sounds.PlayOgg(QStringLiteral("/a/Orva_Snd1.ogg"));
  f.sounds.Shutdown();
  EXPECT_EQ(f.ogg.calls.last(), QStringLiteral("end"));
  EXPECT_FALSE(f.monitor.isActive());
}

TEST(Sounds, NoAudioDeviceIsLoggedOnceAsOneLine) {
  Fixture f;
  int probes = 0;
  f.sounds.probeDevice = [&](QString* reason) {
    ++probes;
    *reason = QStringLiteral("no card");
    return false;
  };
  f.sounds.PlayNamedSound(kSoundQuake12);
  f.sounds.PlayNamedSound(kSoundQuake6);
  f.sounds.PlayOgg(QStringLiteral("/a/x.ogg"));
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(f.log, QStringList{QStringLiteral("2 音声出力装置を開けないため、音は鳴りません（no card）")});
}

// Standard error of this process, caught while `run` runs.
QByteArray CaptureStderr(const std::function<void()>& run) {
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* sink = std::tmpfile();
  dup2(fileno(sink), 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::rewind(sink);
  QByteArray out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, sink)) > 0) out.append(buf, static_cast<qsizetype>(n));
  std::fclose(sink);
  return out;
}

TEST(SoundsOnTheMachine, WithoutASoundCardTheSystemPrintsNothing) {
  // The ALSA driver on a machine without a sound card (as here and in CI).
  qputenv("SDL_AUDIODRIVER", "alsa");
  QString reason;
  bool opened = true;
  const QByteArray err = CaptureStderr([&] { opened = ProbeAudioDevice(&reason); });
  if (opened) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_TRUE(err.isEmpty()) << err.constData();
  EXPECT_FALSE(reason.isEmpty());
}

// The real Ogg player library and SDL's dummy audio driver.
TEST(SoundsOnTheMachine, RealPlayersPlayWavFirstAndTheMonitorEndsTheOggSound) {
  qputenv("SDL_AUDIODRIVER", "dummy");
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  QDir().mkpath(folder + QStringLiteral("snd"));
  // The shipped sound of code 9, as Ogg and as a short WAV of silence.
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVA_SOURCE_DIR "/client/shell/snd/Orva_Snd9.ogg"),
                          folder + QStringLiteral("snd/Orva_Snd9.ogg")));
  {
    QFile wav(folder + QStringLiteral("snd/Orva_Snd9.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    const quint32 rate = 22050, samples = rate / 2;
    QByteArray h("RIFF");
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) h.append(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](quint16 v) { h.append(char(v & 0xff)); h.append(char(v >> 8)); };
    u32(36 + samples * 2);
    h.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    h.append("data");
    u32(samples * 2);
    h.append(QByteArray(samples * 2, '\0'));
    wav.write(h);
  }
  OggPlayer library(QStringLiteral(ORVA_PROGRAM_DIR "/"));
  ASSERT_TRUE(library.Probe());
  auto ogg = OggOutputOf(library);
  auto wav = MakeSdlWavPlayer();
  QTimer monitor;
  QStringList log;
  Sounds sounds(folder, *wav, *ogg, monitor, [&](const QString& t, int) { log << t; });
  QObject::connect(&monitor, &QTimer::timeout, [&] { sounds.MonitorTick(); });

  const qint64 before = library.PlaybackPos();
  sounds.PlayNamedSound(kSoundUserQuake);
  EXPECT_EQ(Mix_Playing(0), 1);  // the WAV plays on the chunk channel
  QThread::msleep(300);
  EXPECT_EQ(library.PlaybackPos(), before);
  EXPECT_FALSE(sounds.OggPlaying());

  QFile::remove(folder + QStringLiteral("snd/Orva_Snd9.wav"));
  sounds.SetOggVolume(50);
  sounds.PlayNamedSound(kSoundUserQuake);
  EXPECT_TRUE(sounds.OggPlaying());
  EXPECT_EQ(Mix_VolumeMusic(-1), 16383 * MIX_MAX_VOLUME / 32767);  // the library got 16383
  QElapsedTimer clock;
  clock.start();
  while (sounds.OggPlaying() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_FALSE(sounds.OggPlaying());
  EXPECT_GT(sounds.LastPosition(), before + 500);  // the whole sound (0.9 s) played
  EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
  sounds.Shutdown();
}

}  // namespace
