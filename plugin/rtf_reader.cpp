#include "plugin/rtf_reader.h"

#include <QColor>
#include <QHash>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

#include "platform/cp932.h"

namespace orva::plugin {

namespace cp932 = orva::platform::cp932;

namespace {

// Nesting deeper than this is read as if flat: the view never writes more
// than three levels, and the bound keeps hostile input cheap.
constexpr int kMaxDepth = 64;
constexpr int kMaxWordLength = 32;
constexpr int kMaxDigits = 10;

enum class Destination { Text, FontTable, ColourTable, Skip };

struct State {
  Destination dest = Destination::Text;
  bool bold = false;
  bool underline = false;
  int colour = 0;
  int font = 0;
  int halfPoints = 0;  // 0: the document's default
  int unicodeSkip = 1;
};

class Reader {
 public:
  Reader(const QString& rtf, QTextDocument& doc) : in_(rtf), doc_(doc), cursor_(&doc) {}

  void Run() {
    doc_.clear();
    cursor_ = QTextCursor(&doc_);
    stack_.push_back(State{});
    while (pos_ < in_.size()) Step();
    Flush();
  }

 private:
  State& Top() { return stack_.back(); }

  void Step() {
    const QChar c = in_[pos_++];
    if (c == QLatin1Char('{')) {
      Flush();
      if (static_cast<int>(stack_.size()) < kMaxDepth) {
        stack_.push_back(Top());
        groupStart_ = true;
      } else {
        ++overflow_;
      }
      return;
    }
    if (c == QLatin1Char('}')) {
      Flush();
      if (overflow_ > 0) {
        --overflow_;
      } else if (stack_.size() > 1) {
        EndGroup();
        stack_.pop_back();
      }
      groupStart_ = false;
      return;
    }
    if (c == QLatin1Char('\\')) {
      ControlSequence();
      groupStart_ = false;
      return;
    }
    groupStart_ = false;
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) return;
    Char(c);
  }

  void ControlSequence() {
    if (pos_ >= in_.size()) return;
    const QChar c = in_[pos_];
    if (IsAsciiLetter(c)) {
      ControlWord();
      return;
    }
    ++pos_;
    switch (c.unicode()) {
      case '\'': {
        if (pos_ + 2 > in_.size()) {
          pos_ = in_.size();
          return;
        }
        bool ok = false;
        const int byte = in_.mid(pos_, 2).toInt(&ok, 16);
        pos_ += 2;
        if (!ok || byte < 0 || byte > 0xFF) return;
        if (skipChars_ > 0) {
          --skipChars_;
          return;
        }
        if (Top().dest == Destination::Skip || Top().dest == Destination::ColourTable) return;
        bytes_.append(static_cast<char>(byte));
        return;
      }
      case '\\':
      case '{':
      case '}':
        Char(c);
        return;
      case '*':
        Top().dest = Destination::Skip;
        return;
      case '\r':
      case '\n':
        Paragraph();
        return;
      case '~':
        Char(QChar(0x00A0));
        return;
      case '_':
        Char(QLatin1Char('-'));
        return;
      default:
        return;  // \- and unknown control symbols
    }
  }

  void ControlWord() {
    const bool first = groupStart_;
    QString word;
    while (pos_ < in_.size() && IsAsciiLetter(in_[pos_]) && word.size() < kMaxWordLength) word += in_[pos_++];
    while (pos_ < in_.size() && IsAsciiLetter(in_[pos_])) ++pos_;  // overlong word: rest dropped
    bool hasParam = false;
    bool negative = false;
    qint64 param = 0;
    if (pos_ < in_.size() && in_[pos_] == QLatin1Char('-') && pos_ + 1 < in_.size() && in_[pos_ + 1].isDigit()) {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < in_.size() && in_[pos_].unicode() >= '0' && in_[pos_].unicode() <= '9') {
      if (digits++ < kMaxDigits) param = param * 10 + (in_[pos_].unicode() - '0');
      hasParam = true;
      ++pos_;
    }
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == QLatin1Char(' ')) ++pos_;
    Word(word, hasParam, static_cast<int>(std::clamp<qint64>(param, -2147483647, 2147483647)), first);
  }

  void Word(const QString& w, bool hasParam, int param, bool first) {
    State& s = Top();
    if (w == QLatin1String("fonttbl")) {
      s.dest = Destination::FontTable;
    } else if (w == QLatin1String("colortbl")) {
      s.dest = Destination::ColourTable;
      colours_.clear();
      colour_ = QColor();
    } else if (first && (w == QLatin1String("info") || w == QLatin1String("stylesheet") ||
                         w == QLatin1String("pict") || w == QLatin1String("header") ||
                         w == QLatin1String("footer") || w == QLatin1String("listtable"))) {
      s.dest = Destination::Skip;
    } else if (s.dest == Destination::ColourTable) {
      const int v = std::clamp(param, 0, 255);
      if (!colour_.isValid()) colour_ = QColor(0, 0, 0);
      if (w == QLatin1String("red")) colour_.setRed(v);
      else if (w == QLatin1String("green")) colour_.setGreen(v);
      else if (w == QLatin1String("blue")) colour_.setBlue(v);
    } else if (s.dest == Destination::FontTable) {
      if (w == QLatin1String("f") && hasParam) fontIndex_ = param;
    } else if (s.dest == Destination::Skip) {
      return;
    } else if (w == QLatin1String("par")) {
      Paragraph();
    } else if (w == QLatin1String("line")) {
      Char(QChar::LineSeparator);
    } else if (w == QLatin1String("tab")) {
      Char(QLatin1Char('\t'));
    } else if (w == QLatin1String("b")) {
      Flush();
      s.bold = !hasParam || param != 0;
    } else if (w == QLatin1String("ul")) {
      Flush();
      s.underline = !hasParam || param != 0;
    } else if (w == QLatin1String("ulnone")) {
      Flush();
      s.underline = false;
    } else if (w == QLatin1String("cf")) {
      Flush();
      s.colour = param;
    } else if (w == QLatin1String("f")) {
      Flush();
      s.font = param;
    } else if (w == QLatin1String("fs")) {
      Flush();
      s.halfPoints = std::clamp(param, 0, 3276);
    } else if (w == QLatin1String("plain")) {
      Flush();
      s.bold = s.underline = false;
      s.colour = 0;
    } else if (w == QLatin1String("uc")) {
      s.unicodeSkip = std::clamp(param, 0, 8);
    } else if (w == QLatin1String("u") && hasParam) {
      const int code = param < 0 ? param + 65536 : param;
      if (code > 0 && code <= 0xFFFF) Char(QChar(static_cast<char16_t>(code)));
      skipChars_ = s.unicodeSkip;
    }
  }

  void EndGroup() {
    // A font table entry may close without its ";".
    if (Top().dest == Destination::FontTable && !fontName_.isEmpty()) EndFont();
  }

  void Char(QChar c) {
    if (skipChars_ > 0) {
      --skipChars_;
      return;
    }
    switch (Top().dest) {
      case Destination::Skip:
        return;
      case Destination::ColourTable:
        if (c == QLatin1Char(';')) {
          colours_.push_back(colour_);
          colour_ = QColor();
        }
        return;
      case Destination::FontTable:
        FlushFontBytes();
        if (c == QLatin1Char(';')) EndFont();
        else fontName_ += c;
        return;
      case Destination::Text:
        Flush(false);
        text_ += c;
        return;
    }
  }

  void EndFont() {
    FlushFontBytes();
    fonts_.insert(fontIndex_, fontName_.trimmed());
    fontName_.clear();
  }

  void FlushFontBytes() {
    if (Top().dest != Destination::FontTable || bytes_.isEmpty()) return;
    fontName_ += cp932::toUnicode(bytes_);
    bytes_.clear();
  }

  void Paragraph() {
    if (Top().dest != Destination::Text) return;
    Flush();
    cursor_.insertBlock();
  }

  // Turns pending \'hh bytes into text (code page 932) and, with
  // `withText`, writes the pending text with the current format.
  void Flush(bool withText = true) {
    if (!bytes_.isEmpty()) {
      if (Top().dest == Destination::FontTable) {
        FlushFontBytes();
      } else {
        text_ += cp932::toUnicode(bytes_);
        bytes_.clear();
      }
    }
    if (!withText || text_.isEmpty()) return;
    cursor_.insertText(text_, Format());
    text_.clear();
  }

  QTextCharFormat Format() {
    const State& s = Top();
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontUnderline(s.underline);
    if (s.colour > 0 && s.colour < static_cast<int>(colours_.size()) && colours_[s.colour].isValid())
      f.setForeground(colours_[s.colour]);
    const auto font = fonts_.constFind(s.font);
    if (font != fonts_.constEnd() && !font->isEmpty()) f.setFontFamilies({*font});
    if (s.halfPoints > 0) f.setFontPointSize(s.halfPoints / 2.0);
    return f;
  }

  static bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
  }

  const QString& in_;
  QTextDocument& doc_;
  QTextCursor cursor_;
  qsizetype pos_ = 0;
  std::vector<State> stack_;
  int overflow_ = 0;
  bool groupStart_ = false;
  int skipChars_ = 0;
  QString text_;
  QByteArray bytes_;
  QHash<int, QString> fonts_;
  int fontIndex_ = 0;
  QString fontName_;
  std::vector<QColor> colours_;  // entry 0 is colour 0 ("auto")
  QColor colour_;
};

}  // namespace

void ReadRtf(const QString& rtf, QTextDocument& doc) { Reader(rtf, doc).Run(); }

}  // namespace orva::plugin
