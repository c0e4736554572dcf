#pragma once
// The checker's screens: its small status window with the elevation hint
// and message boxes, and the headless front end that prints instead.
#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

#include "checker/checker.h"

class QLabel;

namespace orva::checker {

// "Orvalis for Peer チェッカ": "[状態]" with the status in bold, and the
// file line below it. Closing it cancels the run.
class CheckerWindow : public QWidget, public CheckerScreen {
  Q_OBJECT
 public:
  explicit CheckerWindow(QWidget* parent = nullptr);
  ~CheckerWindow() override;

  std::function<void()> onCloseRequested;

  void SetStatus(const QString& text) override;
  void SetFileLine(const QString& text) override;
  BoxAnswer Ask(const QString& text, BoxIcon icon, BoxButtons buttons) override;
  void ShowElevationHint() override;
  void CloseElevationHint() override;

  QWidget* ElevationHint() const { return hint_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* status_;
  QLabel* fileLine_;
  QWidget* hint_ = nullptr;
};

// The hint shown before the system asks for the updater's elevation.
class ElevationHintWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ElevationHintWindow(QWidget* parent = nullptr);
};

// Prints status and file lines to standard output; every box is printed
// and answered with its default.
class HeadlessScreen : public CheckerScreen {
 public:
  void SetStatus(const QString& text) override;
  void SetFileLine(const QString& text) override;
  BoxAnswer Ask(const QString& text, BoxIcon icon, BoxButtons buttons) override;
  void ShowElevationHint() override;
  void CloseElevationHint() override {}
};

void CentreOnScreen(QWidget* window);

}  // namespace orva::checker
