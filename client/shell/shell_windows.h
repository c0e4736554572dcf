#pragma once
// The shell's windows of one node: options dialog, first-run wizard, tips
// and update notice, each made when first asked for.
#include <QObject>
#include <QPointer>

#include <memory>

#include "client/shell/first_run_wizard.h"
#include "client/shell/options_dialog.h"
#include "client/shell/shell_services.h"
#include "client/shell/tips_window.h"

namespace orva::core {
class ClientNode;
}  // namespace orva::core

namespace orva::shell {

using orva::core::ClientNode;

class ShellWindows : public QObject {
  Q_OBJECT
 public:
  ShellWindows(ClientNode& node, ShellServices services);
  ~ShellWindows() override;

  void ShowOptions();
  // Shows the wizard; finishing it carries on the node's start-up.
  bool ShowWizard();
  void ShowTips(int frame);
  void ShowUpdateNotice();
  void CloseAll();

  OptionsDialog* Options() const { return options_; }
  FirstRunWizard* Wizard() const { return wizard_; }

 private:
  ClientNode& node_;
  ShellServices services_;
  QPointer<OptionsDialog> options_;
  QPointer<FirstRunWizard> wizard_;
  QPointer<TipsWindow> tips_;
  QPointer<UpdateNotice> notice_;
};

}  // namespace orva::shell
