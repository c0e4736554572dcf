#include "client/shell/sounds.h"

#include <QFileInfo>

#include <SDL.h>
#include <SDL_mixer.h>

#include "client/core/ogg_player.h"
#include "client/shell/shell_codes.h"
#include "platform/quiet_audio.h"

namespace orva::shell {

using orva::core::OggPlayer;
using orva::platform::QuietAudioBackends;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kChunkBytes = 2048;

bool OpenMixer() {
  QuietAudioBackends();
  // The host program handles its own signals; SDL must not take them over.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(kRate, MIX_DEFAULT_FORMAT, kChannels, kChunkBytes) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void CloseMixer() {
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlWavPlayer : public WavPlayer {
 public:
  ~SdlWavPlayer() override {
    if (chunk_) {
      Mix_HaltChannel(kChannel);
      Mix_FreeChunk(chunk_);
    }
    if (open_) CloseMixer();
  }

  void PlayAsync(const QString& path) override {
    if (!Open()) return;
    Mix_HaltChannel(kChannel);
    if (chunk_) Mix_FreeChunk(chunk_);
    chunk_ = Mix_LoadWAV(QFileInfo(path).absoluteFilePath().toUtf8().constData());
    // A file that cannot be read plays nothing, as with the desktop's player.
    if (chunk_) Mix_PlayChannel(kChannel, chunk_, 0);
  }

 private:
  static constexpr int kChannel = 0;
  bool Open() {
    if (!open_ && !failed_) {
      open_ = OpenMixer();
      failed_ = !open_;  // tried once: no device now means none for this run
    }
    return open_;
  }
  bool open_ = false;
  bool failed_ = false;
  Mix_Chunk* chunk_ = nullptr;
};

class LibraryOggOutput : public OggOutput {
 public:
  explicit LibraryOggOutput(OggPlayer& player) : player_(player) {}
  bool Available() const override { return player_.Available(); }
  void Play(const QString& path) override { player_.Play(path); }
  void SetVolume(int volume) override { player_.SetVolume(volume); }
  qint64 PlaybackPos() override { return player_.PlaybackPos(); }
  void End() override { player_.End(); }

 private:
  OggPlayer& player_;
};

}  // namespace

std::unique_ptr<WavPlayer> MakeSdlWavPlayer() { return std::make_unique<SdlWavPlayer>(); }

std::unique_ptr<OggOutput> OggOutputOf(OggPlayer& player) { return std::make_unique<LibraryOggOutput>(player); }

bool ProbeAudioDevice(QString* reason) {
  if (OpenMixer()) {
    CloseMixer();
    return true;
  }
  if (reason) *reason = QString::fromUtf8(SDL_GetError());
  return false;
}

int OggVolumeFor(int percent) { return percent * 65535 / 200; }

Sounds::Sounds(QString programFolder, WavPlayer& wav, OggOutput& ogg, QTimer& monitor,
               std::function<void(const QString&, int)> log)
    : folder_(std::move(programFolder)), wav_(wav), ogg_(ogg), monitor_(monitor), log_(std::move(log)) {
  monitor_.setInterval(kOggMonitorMs);
}

void Sounds::CheckDeviceOnce() {
  if (deviceChecked_) return;
  deviceChecked_ = true;
  QString reason;
  if (probeDevice && !probeDevice(&reason) && log_)
    log_(QStringLiteral("音声出力装置を開けないため、音は鳴りません（") + reason + QStringLiteral("）"), 2);
}

void Sounds::PlayNamedSound(const QString& code) {
  CheckDeviceOnce();
  const QString base = SoundFolder() + QStringLiteral("Orva_Snd") + code;
  const QString wav = base + QStringLiteral(".wav");
  if (QFileInfo(wav).isFile()) {
    wav_.PlayAsync(wav);
    return;
  }
  PlayOgg(base + QStringLiteral(".ogg"));
}

void Sounds::PlayOgg(const QString& path) {
  CheckDeviceOnce();
  monitor_.stop();
  if (!ogg_.Available()) return;
  if (oggPlaying_) ogg_.End();
  ogg_.Play(path);
  oggPlaying_ = true;
  monitor_.start();
}

void Sounds::SetOggVolume(int percent) {
  if (ogg_.Available()) ogg_.SetVolume(OggVolumeFor(percent));
}

void Sounds::MonitorTick() {
  if (ogg_.Available() && oggPlaying_) {
    const qint64 position = ogg_.PlaybackPos();
    if (position == lastPosition_) {
      ogg_.End();
      oggPlaying_ = false;
      monitor_.stop();
    }
    lastPosition_ = position;
  }
}

void Sounds::Shutdown() {
  monitor_.stop();
  if (oggPlaying_) {
    ogg_.End();
    oggPlaying_ = false;
  }
}

}  // namespace orva::shell
