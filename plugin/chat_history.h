#pragma once
// The chat view's model: the per-channel histories of display lines, the
// document the view shows, the deny list and AddChatLine, the single entry
// through which messages reach the view. No widgets: the view is reached
// through ChatSurface, so the rules are testable without a screen.
#include <QDateTime>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <stdexcept>

#include "plugin/chat_escape.h"

namespace orva::plugin {

// Modes of AddChatLine.
enum ChatLineMode : int { kModeMessage = 0, kModeWelcome = 1, kModeRedisplay = 10, kModeRebuild = 99 };

// The channel name of modes 10 and 99.
inline const QString kNoChannel = QStringLiteral(":");

// A region code that is not a number (13) or lies outside 1 to 999 and is
// not "0" (9). The caller logs it as a peer data processing error.
class RegionCodeError : public std::runtime_error {
 public:
  RegionCodeError(int number, const QString& description)
      : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
  int Number() const { return number_; }
  QString Description() const { return description_; }

 private:
  int number_;
  QString description_;
};

// What AddChatLine does to the screen.
class ChatSurface {
 public:
  virtual ~ChatSurface() = default;
  // Channel 0 to 2 of the selected option button.
  virtual int SelectedChannel() const = 0;
  // Shows `rtf` and moves the caret to its end.
  virtual void ShowDocument(const QString& rtf) = 0;
  // The RTF of an empty document in the current font (mode 99).
  virtual QString EmptyDocumentRtf() const = 0;
  // Bold caption of a channel with an unseen message.
  virtual void MarkChannel(int channel) = 0;
  virtual bool WindowHidden() const = 0;
  // Tray icon 2.
  virtual void ShowNewMessageIcon() = 0;
};

// A channel's display lines, newest first, at most 100.
class ChatHistory {
 public:
  static constexpr int kLines = 100;
  void Add(const QString& line);
  int Size() const { return static_cast<int>(lines_.size()); }
  const QString& Line(int index) const { return lines_[index]; }  // 0 the newest
  // The lines oldest first.
  QString Joined() const;

 private:
  std::deque<QString> lines_;
};

// The header of a document: the prologue of an empty document's RTF
// (without its last six characters, which close the last paragraph and the
// document) followed by the colour table.
QString HeaderFromEmptyDocument(const QString& emptyRtf);

// The ID near a selection of the view's plain text (`start` counted from 0):
// none (empty) for a selection of 15 or more characters or a start of 10
// or less; otherwise the eight characters after the first "ID：" in the
// text from start - 10 (counted from 1) of length + 22 characters, when
// that "ID：" lies more than 10 characters before the window's nominal end.
QString IdNearSelection(const QString& plainText, int start, int length);

// True when `id` occurs anywhere in the deny list text.
bool IdDenied(const QString& denyList, const QString& id);

class ChatBoard {
 public:
  struct Sources {
    std::function<QDateTime()> now;                 // protocol time
    std::function<QString()> denyList;              // Deny_ID
    std::function<QString(int code)> regionName;    // empty for no row
  };

  ChatBoard(ChatSurface& surface, Sources sources);

  // Modes: 0 message, 1 welcome text, 10 redisplay, 99 rebuild the header
  // and redisplay (channel name ":" and the rest empty for 10 and 99).
  // Throws RegionCodeError for a message whose region code is unusable
  // (after the tray icon, before anything is stored).
  void AddChatLine(const QString& channelName, const QString& regionCode, const QString& publicKey,
                   const QString& encodedText, int mode);

  // The three welcome texts, one per channel.
  void AddWelcomeTexts();

  // The document of a channel as the view shows it.
  QString Document(int channel) const;
  const ChatHistory& History(int channel) const { return histories_[channel]; }
  const QString& Header() const { return header_; }

  // The region text of a code: "0" stays, another code gives its name.
  QString RegionText(const QString& code) const;

 private:
  ChatSurface& surface_;
  Sources sources_;
  QString header_;
  std::array<ChatHistory, kChannelCount> histories_;
};

}  // namespace orva::plugin
