#pragma once
// Small windows of the desktop shell: the tips (two frames, one shown at a
// time) and the update notice "更新履歴".
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace orva::shell {

class TipsWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TipsWindow(QWidget* parent = nullptr);
  static constexpr int kFrameCount = 2;
  // Shows frame 0 (tsunami) or 1 (the kinds of quake information).
  void ShowTips(int frame);
  int Frame() const;
  QString FrameTitle(int frame) const;
  QString FrameText(int frame) const;

 private:
  QStackedWidget* frames_ = nullptr;
};

// The change history carried by the program.
QString ChangeHistory();
// "お使いのバージョンは Beta3(Rev11) です。"
QString VersionLine();

class UpdateNotice : public QDialog {
  Q_OBJECT
 public:
  explicit UpdateNotice(QWidget* parent = nullptr);
  QString HistoryText() const;
  QString VersionText() const;

 private:
  QLabel* version_ = nullptr;
  QPlainTextEdit* history_ = nullptr;
};

}  // namespace orva::shell
