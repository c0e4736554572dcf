#pragma once
// The options dialog "オプション": a page list on the left and one page at a
// time; OK checks the typed numbers, takes every control into the settings,
// applies the peer-slot table, the port mapping and the volume, and saves.
// Cancel takes nothing. Every bound control is named after its setting key
// (objectName), so that tests and tools can find it.
#include <QDialog>
#include <QPointer>
#include <QString>

#include "client/shell/shell_services.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QGroupBox;

namespace orva::core {
struct NodeContext;
struct NodeHooks;
}  // namespace orva::core

namespace orva::shell {

using orva::core::NodeContext;
using orva::core::NodeHooks;

// The key codes of the hidden sequence that lists the early-warning page.
QString HiddenPageSequence();

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  OptionsDialog(NodeContext& ctx, NodeHooks& hooks, const ShellServices& services, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  static constexpr int kPageCount = 8;
  static constexpr int kEewPage = 7;

  // The buttons' work, callable by tests as by the buttons.
  // True when every step ran and the settings were saved.
  bool Accept();
  void Cancel();
  void ShowPage(int index);

  bool EewPageListed() const;
  QListWidget* PageList() const { return pages_; }
  QStackedWidget* Pages() const { return stack_; }
  QSlider* LevelSlider() const { return slider_; }
  QString LevelTitle() const;
  QString LevelDescription() const;
  bool CustomFrameVisible() const;
  QWidget* PositionTicker() const { return ticker_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildConnectionPage();
  QWidget* BuildRegionPage();
  QWidget* BuildStartPage();
  QWidget* BuildQuakePage();
  QWidget* BuildTsunamiPage();
  QWidget* BuildUserQuakePage();
  QWidget* BuildPluginPage();
  QWidget* BuildEewPage();
  QCheckBox* Box(const QString& caption, const char* key);
  QLineEdit* Number(const char* key, int width);
  void LoadControls();
  void ShowLevelTexts();
  void ShowVolumeText();
  void AddEewPage();
  void Warn(const QString& text);
  void TestSound();
  void OpenPositionTicker();
  void CloseTicker();
  void RegisterStartup();

  NodeContext& ctx_;
  NodeHooks& hooks_;
  ShellServices services_;
  std::vector<RegionRow> regions_;
  QListWidget* pages_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* levelTitle_ = nullptr;
  QLabel* levelText_ = nullptr;
  QCheckBox* levelSound_ = nullptr;
  QGroupBox* customFrame_ = nullptr;
  QScrollBar* volume_ = nullptr;
  QLabel* volumeText_ = nullptr;
  QComboBox* quakeLevel_ = nullptr;
  QComboBox* region_ = nullptr;
  QCheckBox* usePelion_ = nullptr;
  QLabel* pelionNote_ = nullptr;
  QListWidget* pluginList_ = nullptr;
  QPushButton* eewCheck_ = nullptr;
  QLabel* eewNote_ = nullptr;
  QPointer<QWidget> ticker_;
  QString keyTrail_;
  bool collectKeys_ = true;
};

}  // namespace orva::shell
