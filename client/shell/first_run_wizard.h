#pragma once
// The first-run wizard "初期設定ウィザード": region, chat plugin, start-up
// entry. Finishing saves the settings and hands the start-up back.
#include <QDialog>

#include <functional>

#include "client/shell/shell_services.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace orva::core {
struct NodeContext;
}  // namespace orva::core

namespace orva::shell {

using orva::core::NodeContext;

class FirstRunWizard : public QDialog {
  Q_OBJECT
 public:
  FirstRunWizard(NodeContext& ctx, const ShellServices& services, QWidget* parent = nullptr);

  static constexpr int kPageCount = 3;

  // Called once the settings are saved (plugins, join) or when the wizard
  // is closed without finishing (the defaults stand, nothing is saved).
  std::function<void()> finished;
  std::function<void()> abandoned;

  int Page() const { return page_; }
  void Next();
  void Back();

  QComboBox* RegionList() const { return region_; }
  QCheckBox* PelionBox() const { return pelion_; }
  QCheckBox* StartupBox() const { return startup_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildPage(const QString& title, const QStringList& texts, QWidget* input);
  void ShowPage();
  void Finish();
  bool PelionInstalled() const;

  NodeContext& ctx_;
  ShellServices services_;
  std::vector<RegionRow> regions_;
  QStackedWidget* stack_ = nullptr;
  QLabel* picture_ = nullptr;
  QComboBox* region_ = nullptr;
  QCheckBox* pelion_ = nullptr;
  QCheckBox* startup_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  int page_ = 0;
  bool done_ = false;
};

}  // namespace orva::shell
