#pragma once
// The client's sounds. A sound is named by a short code; snd/Orva_Snd<code>.wav
// of the program folder plays when it exists (asynchronously, at full
// volume), else snd/Orva_Snd<code>.ogg through the Ogg player library,
// watched by a monitor that ends the playing state once the library's
// position stands still.
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace orva::core {
class OggPlayer;
}  // namespace orva::core

namespace orva::shell {

// Asynchronous WAV playback; a new sound replaces the one playing.
class WavPlayer {
 public:
  virtual ~WavPlayer() = default;
  virtual void PlayAsync(const QString& path) = 0;
};

// WAV playback on SDL2_mixer's chunk channels (the audio device is shared
// with the Ogg player library, which plays on the music channel).
std::unique_ptr<WavPlayer> MakeSdlWavPlayer();

// The four operations of the Ogg player library, available or not.
class OggOutput {
 public:
  virtual ~OggOutput() = default;
  virtual bool Available() const = 0;
  virtual void Play(const QString& path) = 0;
  virtual void SetVolume(int volume) = 0;  // 0..32767
  virtual qint64 PlaybackPos() = 0;
  virtual void End() = 0;
};

// The node's library binding as an OggOutput (probed at start-up by the node).
std::unique_ptr<OggOutput> OggOutputOf(orva::core::OggPlayer& player);

// Tries the audio device once (opens and closes it). False with the
// system's reason when no device can be opened.
bool ProbeAudioDevice(QString* reason);

// The library volume for a percentage: 100 -> 32767, 50 -> 16383.
int OggVolumeFor(int percent);

class Sounds {
 public:
  // `monitor` is the node's 500 ms sound timer; Sounds starts and stops it
  // and expects MonitorTick on each of its ticks. `log` takes a line and a
  // log level.
  Sounds(QString programFolder, WavPlayer& wav, OggOutput& ogg, QTimer& monitor,
         std::function<void(const QString& text, int level)> log);

  QString SoundFolder() const { return folder_ + QStringLiteral("snd/"); }
  void PlayNamedSound(const QString& code);
  void PlayOgg(const QString& path);
  void SetOggVolume(int percent);
  void MonitorTick();
  // Stops the monitor and a playing Ogg sound.
  void Shutdown();

  bool OggPlaying() const { return oggPlaying_; }
  qint64 LastPosition() const { return lastPosition_; }

  // Tried before the first sound; tests replace it.
  std::function<bool(QString* reason)> probeDevice = ProbeAudioDevice;

 private:
  void CheckDeviceOnce();

  QString folder_;
  WavPlayer& wav_;
  OggOutput& ogg_;
  QTimer& monitor_;
  std::function<void(const QString&, int)> log_;
  bool oggPlaying_ = false;
  qint64 lastPosition_ = -1;
  bool deviceChecked_ = false;
};

}  // namespace orva::shell
