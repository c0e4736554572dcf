#include "plugin/chat_history.h"

#include "plugin/rtf_writer.h"

namespace orva::plugin {

namespace {

constexpr int kErrSubscript = 9;
constexpr int kErrTypeMismatch = 13;
constexpr int kRegionMin = 1;
constexpr int kRegionMax = 999;
// The characters that close an empty document's last paragraph and the
// document ("\par }"); the header leaves them out.
constexpr int kEmptyDocumentTail = 6;

const QString kIdMark = QStringLiteral("ID：");

}  // namespace

void ChatHistory::Add(const QString& line) {
  lines_.push_front(line);
  if (static_cast<int>(lines_.size()) > kLines) lines_.pop_back();
}

QString ChatHistory::Joined() const {
  QString out;
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) out += *it;
  return out;
}

QString HeaderFromEmptyDocument(const QString& emptyRtf) {
  return emptyRtf.left(std::max<qsizetype>(0, emptyRtf.size() - kEmptyDocumentTail)) + ColourTable();
}

QString IdNearSelection(const QString& plainText, int start, int length) {
  if (length >= 15 || start <= 10 || length < 0) return {};
  const int windowLength = length + 22;
  const QString window = plainText.mid(start - 11, windowLength);
  const qsizetype found = window.indexOf(kIdMark);
  if (found < 0) return {};
  const qsizetype p = found + 1;  // counted from 1
  if (windowLength - p <= 10) return {};
  return window.mid(found + kIdMark.size(), 8);
}

bool IdDenied(const QString& denyList, const QString& id) { return !id.isEmpty() && denyList.contains(id); }

ChatBoard::ChatBoard(ChatSurface& surface, Sources sources) : surface_(surface), sources_(std::move(sources)) {
  header_ = HeaderFromEmptyDocument(surface_.EmptyDocumentRtf());
}

QString ChatBoard::Document(int channel) const {
  if (channel < 0 || channel >= kChannelCount) channel = 0;
  return header_ + histories_[channel].Joined() + QLatin1Char('}');
}

QString ChatBoard::RegionText(const QString& code) const {
  if (code == QLatin1String("0")) return code;
  bool ok = false;
  const int value = code.trimmed().toInt(&ok);
  if (!ok) throw RegionCodeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  if (value < kRegionMin || value > kRegionMax) throw RegionCodeError(kErrSubscript, QStringLiteral("Subscript out of range"));
  return sources_.regionName ? sources_.regionName(value) : QString();
}

void ChatBoard::AddWelcomeTexts() {
  for (int i = 0; i < kChannelCount; ++i) AddChatLine(ChannelName(i), QString(), QString(), WelcomeText(i), kModeWelcome);
}

void ChatBoard::AddChatLine(const QString& channelName, const QString& regionCode, const QString& publicKey,
                            const QString& encodedText, int mode) {
  int channel = -1;
  if (mode == kModeRebuild) {
    header_ = HeaderFromEmptyDocument(surface_.EmptyDocumentRtf());
  } else if (mode == kModeMessage || mode == kModeWelcome) {
    if (mode == kModeMessage && surface_.WindowHidden()) surface_.ShowNewMessageIcon();
    const QString text = DecodeChatText(encodedText);
    QString idText = QStringLiteral("ID：NotFound");
    if (!publicKey.isEmpty()) {
      const QString id = ChatId(publicKey);
      if (IdDenied(sources_.denyList ? sources_.denyList() : QString(), id)) return;
      idText = kIdMark + id;
    }
    QString regionText;
    int colour = kColourMessage;
    if (mode == kModeWelcome) {
      idText = QStringLiteral("SYSTEM");
      colour = kColourWelcome;
    } else {
      regionText = RegionText(regionCode);
    }
    channel = ChannelIndex(channelName);
    if (channel >= 0) {
      const QDateTime now = sources_.now ? sources_.now() : QDateTime::currentDateTime();
      histories_[channel].Add(DisplayLine(colour, now, idText, regionText, text));
    }
  }
  if (channelName == kNoChannel || (channel >= 0 && channel == surface_.SelectedChannel())) {
    surface_.ShowDocument(Document(surface_.SelectedChannel()));
  } else if (mode == kModeMessage && channel >= 0) {
    surface_.MarkChannel(channel);
  }
}

}  // namespace orva::plugin
