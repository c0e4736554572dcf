#include "client/shell/options_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

#include "client/core/client_node.h"
#include "client/core/node_context.h"
#include "client/shell/sounds.h"
#include "client/shell/startup_entry.h"

namespace orva::shell {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::core::SaveSettings;
using orva::core::Settings;

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// Every check box bound to a flag, by its key.
struct FlagBinding {
  const char* key;
  quint8 Settings::*field;
};

#define ORVA_FLAG(name) FlagBinding{#name, &Settings::name}
const FlagBinding kFlags[] = {
    ORVA_FLAG(Auto_Connect), ORVA_FLAG(Use_UPnP), ORVA_FLAG(Port_Listen), ORVA_FLAG(In_TaskTray),
    ORVA_FLAG(Update_Use), ORVA_FLAG(SoftwareStart_Check), ORVA_FLAG(Regulation_Check),
    ORVA_FLAG(Before_Prompt), ORVA_FLAG(Modify_Prompt),
    ORVA_FLAG(Quake_View), ORVA_FLAG(Quake_NoVerify), ORVA_FLAG(Quake_Map), ORVA_FLAG(Quake_MapJMAOnly),
    ORVA_FLAG(Quake_Sound), ORVA_FLAG(Quake_ChangeSound), ORVA_FLAG(Quake_TopMost), ORVA_FLAG(Quake_NoFocus),
    ORVA_FLAG(Quake_Scroll), ORVA_FLAG(Quake_LevelSpec),
    ORVA_FLAG(Tidal_View), ORVA_FLAG(Tidal_NoVefiry), ORVA_FLAG(Tidal_Sound), ORVA_FLAG(Tidal_RenewSound),
    ORVA_FLAG(Tidal_CancelSound), ORVA_FLAG(Tidal_TopMost), ORVA_FLAG(Tidal_NoFocus),
    ORVA_FLAG(UQuake_TrayLeftC), ORVA_FLAG(UQuake_TrayLeftDC), ORVA_FLAG(UQuake_TrayCenterC),
    ORVA_FLAG(UQuake_TrayCenterDC), ORVA_FLAG(UQuake_TrayRightDC), ORVA_FLAG(UQuake_TrayPopup),
    ORVA_FLAG(UQuake_BeforeNotify), ORVA_FLAG(UQuake_AfterNotify),
    ORVA_FLAG(UQuake_View), ORVA_FLAG(UQuake_NoVerify), ORVA_FLAG(UQuake_TopMost), ORVA_FLAG(UQuake_NoFocus),
    ORVA_FLAG(UQuake_PerView), ORVA_FLAG(UQuake_PerSound),
    ORVA_FLAG(UsePelion), ORVA_FLAG(UseEEW),
};
#undef ORVA_FLAG

const FlagBinding* FlagOf(const QString& key) {
  for (const FlagBinding& b : kFlags)
    if (key == QLatin1String(b.key)) return &b;
  return nullptr;
}

const char* const kPageNames[OptionsDialog::kPageCount] = {
    "接続", "地域・発信", "起動･更新･音量", "地震情報", "津波予報", "地震感知情報", "プラグイン", "緊急地震速報",
};

const char* const kIntensities[] = {"1", "2", "3", "4", "5弱", "5強", "6弱", "6強", "7"};

struct LevelText {
  const char* suffix;
  const char* lines;
};
const LevelText kLevels[5] = {
    {"", "従来の設定方法（非推奨）。"},
    {"（表示率優先）",
     "90%以上の確率で「地震が発生した」と判断出来るときに表示します。\n\n -高い表示率と中程度の信頼性。\n"
     " -間違い表示は10%未満です。"},
    {"（バランス）",
     "95%以上の確率で「地震が発生した」と判断出来るときに表示します。\n\n -高い表示率と良好な信頼性。\n"
     " -間違い表示は5%未満です。"},
    {"（信頼性優先）",
     "99%以上の確率で「地震が発生した」と判断出来るときに表示します。\n\n -高い信頼性と良好な表示率。\n"
     " -間違い表示は1%未満です。"},
    {"（信頼性最大）", "ほぼ100%「地震が発生した」と判断出来るときに表示します。\n\n -非常に高い信頼性。"},
};

// A whole number of the text within [low, high]; false for text that is no
// number or lies outside.
bool ParseNumber(const QString& text, qint64 low, qint64 high, qint64* value) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (!ok || n < low || n > high) return false;
  *value = n;
  return true;
}

bool IsNumber(const QString& text) {
  bool ok = false;
  text.trimmed().toLongLong(&ok);
  return ok;
}

QLabel* Note(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QString HiddenPageSequence() {
  // A W R E N B E T O P E N T E S T, by key code ("A" only at the start:
  // it begins the collection anew).
  return QStringLiteral("65878269786669847980697884698384");
}

int RegionCodeOfName(const std::vector<RegionRow>& regions, const QString& name, int fallback) {
  int best = -1;
  for (const RegionRow& row : regions)
    if (row.second == name && (best < 0 || row.first < best)) best = row.first;
  return best < 0 ? fallback : best;
}

OptionsDialog::OptionsDialog(NodeContext& ctx, NodeHooks& hooks, const ShellServices& services, QWidget* parent)
    : QDialog(parent), ctx_(ctx), hooks_(hooks), services_(services) {
  if (services_.regionRows) regions_ = services_.regionRows();
  setWindowTitle(QStringLiteral("オプション"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (services_.windowIcon) setWindowIcon(services_.windowIcon());

  pages_ = new QListWidget;
  pages_->setObjectName(QStringLiteral("PageList"));
  pages_->setFixedWidth(150);
  pages_->installEventFilter(this);
  stack_ = new QStackedWidget;
  stack_->addWidget(BuildConnectionPage());
  stack_->addWidget(BuildRegionPage());
  stack_->addWidget(BuildStartPage());
  stack_->addWidget(BuildQuakePage());
  stack_->addWidget(BuildTsunamiPage());
  stack_->addWidget(BuildUserQuakePage());
  stack_->addWidget(BuildPluginPage());
  stack_->addWidget(BuildEewPage());

  // Opening, step 1: the page list, page 7 at once with UseEEW.
  for (int i = 0; i < kEewPage; ++i) pages_->addItem(QString::fromUtf8(kPageNames[i]));
  if (ctx_.settings.UseEEW == 1) AddEewPage();
  connect(pages_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) stack_->setCurrentIndex(row);
  });

  auto* buttons = new QDialogButtonBox;
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  auto* help = buttons->addButton(QStringLiteral("ヘルプ"), QDialogButtonBox::HelpRole);
  ok->setObjectName(QStringLiteral("OK"));
  cancel->setObjectName(QStringLiteral("Cancel"));
  help->setObjectName(QStringLiteral("Help"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(help, &QPushButton::clicked, this, [this] {
    if (services_.openHelp) services_.openHelp();
  });

  auto* body = new QHBoxLayout;
  body->addWidget(pages_);
  body->addWidget(stack_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);

  // Steps 2 to 8.
  ShowPage(0);
  LoadControls();
  ShowLevelTexts();
  const QString program = ctx_.programFolder;
  const bool pelion = QFileInfo::exists(program + QStringLiteral("Plugin/Pelion_Client")) ||
                      QFileInfo::exists(program + QStringLiteral("Plugin/Pelion_Client.exe"));
  usePelion_->setEnabled(pelion);
  pelionNote_->setVisible(!pelion);
  const QStringList rows = hooks_.pluginListRows ? hooks_.pluginListRows() : QStringList{};
  for (int slot = 1; slot <= 5; ++slot) {
    pluginList_->addItem(slot <= rows.size() ? rows[slot - 1]
                                             : QStringLiteral("(Socket:%1) 接続されていません。").arg(slot));
  }
  eewCheck_->setEnabled(ctx_.settings.UseEEW == 1);
  eewNote_->setVisible(!QFileInfo::exists(program + QStringLiteral("Plugin/Wren_Beta")) &&
                       !QFileInfo::exists(program + QStringLiteral("Plugin/Wren_Beta.exe")));
}

OptionsDialog::~OptionsDialog() {
  // The slider's notifications end before the window goes away.
  if (slider_) slider_->disconnect(this);
  CloseTicker();
}

QCheckBox* OptionsDialog::Box(const QString& caption, const char* key) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QString::fromLatin1(key));
  return box;
}

QLineEdit* OptionsDialog::Number(const char* key, int width) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(key));
  edit->setFixedWidth(width);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QWidget* OptionsDialog::BuildConnectionPage() {
  auto* page = new QWidget;
  auto* frame = new QGroupBox(QStringLiteral("接続"));
  auto* v = new QVBoxLayout(frame);
  v->addWidget(Box(QStringLiteral("起動時、自動的に接続する"), "Auto_Connect"));
  v->addWidget(Box(QStringLiteral("ポートの開閉にUPnPを使う（実験）"), "Use_UPnP"));
  v->addWidget(Box(QStringLiteral("下記ポートでピアからの接続を受け付ける"), "Port_Listen"));
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->addRow(QStringLiteral("ポート番号："), Number("Listen_Port", 80));
  form->addRow(QStringLiteral("ピアとの最大接続数："), Number("Peer_Socket", 80));
  auto withUnit = [this](const char* key) {
    auto* row = new QHBoxLayout;
    row->addWidget(Number(key, 80));
    row->addWidget(new QLabel(QStringLiteral("ミリ秒")));
    row->addStretch();
    return row;
  };
  form->addRow(QStringLiteral("ピアとの接続タイムアウト："), withUnit("Peer_Timeout"));
  form->addRow(QStringLiteral("サーバーとの接続タイムアウト："), withUnit("Server_Timeout"));
  v->addLayout(form);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(frame);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildRegionPage() {
  auto* page = new QWidget;
  auto* area = new QGroupBox(QStringLiteral("地域"));
  auto* form = new QFormLayout(area);
  region_ = new QComboBox;
  region_->setObjectName(QStringLiteral("Area_Code"));
  region_->setMaxVisibleItems(20);
  for (const RegionRow& row : regions_) region_->addItem(row.second, row.first);
  form->addRow(QStringLiteral("接続地域："), region_);

  auto* ways = new QGroupBox(QStringLiteral("地震感知情報の発信方法（タスクトレイのアイコン）"));
  auto* grid = new QGridLayout(ways);
  grid->addWidget(Box(QStringLiteral("左クリック"), "UQuake_TrayLeftC"), 0, 0);
  grid->addWidget(Box(QStringLiteral("左ダブルクリック"), "UQuake_TrayLeftDC"), 0, 1);
  grid->addWidget(Box(QStringLiteral("中クリック"), "UQuake_TrayCenterC"), 1, 0);
  grid->addWidget(Box(QStringLiteral("中ダブルクリック"), "UQuake_TrayCenterDC"), 1, 1);
  grid->addWidget(Box(QStringLiteral("右ダブルクリック"), "UQuake_TrayRightDC"), 2, 0);
  grid->addWidget(Box(QStringLiteral("ポップアップメニューから選択"), "UQuake_TrayPopup"), 2, 1);

  auto* notify = new QGroupBox(QStringLiteral("確認と通知"));
  auto* h = new QHBoxLayout(notify);
  h->addWidget(Box(QStringLiteral("発信前に確認"), "UQuake_BeforeNotify"));
  h->addWidget(Box(QStringLiteral("発信後に通知"), "UQuake_AfterNotify"));
  h->addStretch();

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(area);
  layout->addWidget(ways);
  layout->addWidget(notify);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildStartPage() {
  auto* page = new QWidget;
  auto* start = new QGroupBox(QStringLiteral("起動"));
  auto* sv = new QVBoxLayout(start);
  sv->addWidget(Box(QStringLiteral("起動時、タスクトレイに入る"), "In_TaskTray"));
  auto* startup = new QPushButton(QStringLiteral("スタートアップへ登録する"));
  startup->setObjectName(QStringLiteral("RegisterStartup"));
  connect(startup, &QPushButton::clicked, this, [this] { RegisterStartup(); });
  auto* sh = new QHBoxLayout;
  sh->addWidget(startup);
  sh->addStretch();
  sv->addLayout(sh);

  auto* update = new QGroupBox(QStringLiteral("自動更新"));
  auto* uv = new QVBoxLayout(update);
  uv->addWidget(Box(QStringLiteral("自動更新を使う"), "Update_Use"));
  auto* when = new QHBoxLayout;
  when->addSpacing(20);
  when->addWidget(Box(QStringLiteral("ソフトウェア起動時"), "SoftwareStart_Check"));
  when->addWidget(Box(QStringLiteral("定期的に"), "Regulation_Check"));
  when->addStretch();
  uv->addLayout(when);
  auto* prompts = new QHBoxLayout;
  prompts->addSpacing(20);
  prompts->addWidget(Box(QStringLiteral("実行前に確認"), "Before_Prompt"));
  prompts->addWidget(Box(QStringLiteral("更新前にも確認"), "Modify_Prompt"));
  prompts->addStretch();
  uv->addLayout(prompts);

  auto* sound = new QGroupBox(QStringLiteral("音量"));
  auto* row = new QHBoxLayout(sound);
  volume_ = new QScrollBar(Qt::Vertical);
  volume_->setObjectName(QStringLiteral("Snd_Volume"));
  volume_->setRange(0, 100);
  volume_->setPageStep(10);
  volume_->setFixedHeight(90);
  connect(volume_, &QScrollBar::valueChanged, this, [this] { ShowVolumeText(); });
  volumeText_ = new QLabel;
  volumeText_->setObjectName(QStringLiteral("VolumeText"));
  volumeText_->setMinimumWidth(40);
  auto* test = new QPushButton(QStringLiteral("テスト再生"));
  test->setObjectName(QStringLiteral("TestSound"));
  connect(test, &QPushButton::clicked, this, [this] { TestSound(); });
  auto* side = new QVBoxLayout;
  side->addWidget(volumeText_);
  side->addWidget(Note(QStringLiteral("効果音の音量(oggファイル再生時のみ)")));
  side->addWidget(test, 0, Qt::AlignLeft);
  side->addStretch();
  row->addWidget(volume_);
  row->addLayout(side, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(start);
  layout->addWidget(update);
  layout->addWidget(sound);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildQuakePage() {
  auto* page = new QWidget;
  auto* view = new QGroupBox(QStringLiteral("表示"));
  auto* grid = new QGridLayout(view);
  grid->addWidget(Box(QStringLiteral("地震情報を表示する"), "Quake_View"), 0, 0);
  grid->addWidget(Box(QStringLiteral("署名を検証しない（低負荷）"), "Quake_NoVerify"), 0, 1);
  grid->addWidget(Box(QStringLiteral("地図表示"), "Quake_Map"), 1, 0);
  grid->addWidget(Box(QStringLiteral("気象庁観測点のみ"), "Quake_MapJMAOnly"), 1, 1);
  grid->addWidget(Box(QStringLiteral("音を鳴らす"), "Quake_Sound"), 2, 0);
  grid->addWidget(Box(QStringLiteral("震度により変える"), "Quake_ChangeSound"), 2, 1);
  grid->addWidget(Box(QStringLiteral("常に手前"), "Quake_TopMost"), 3, 0);
  grid->addWidget(Box(QStringLiteral("フォーカスを奪わない"), "Quake_NoFocus"), 3, 1);
  auto* level = new QHBoxLayout;
  level->addWidget(Box(QStringLiteral("次の震度以上の情報のみ表示："), "Quake_LevelSpec"));
  quakeLevel_ = new QComboBox;
  quakeLevel_->setObjectName(QStringLiteral("Quake_Level"));
  for (const char* text : kIntensities) quakeLevel_->addItem(QString::fromUtf8(text));
  level->addWidget(quakeLevel_);
  level->addStretch();
  grid->addLayout(level, 4, 0, 1, 2);

  auto* ticker = new QGroupBox(QStringLiteral("地図を表示しない時（文字表示）"));
  auto* tv = new QVBoxLayout(ticker);
  tv->addWidget(Box(QStringLiteral("スクロールする"), "Quake_Scroll"));
  auto* numbers = new QHBoxLayout;
  numbers->addWidget(new QLabel(QStringLiteral("表示回数")));
  numbers->addWidget(Number("Quake_ViewCount", 50));
  numbers->addSpacing(12);
  numbers->addWidget(new QLabel(QStringLiteral("間隔")));
  numbers->addWidget(Number("Quake_ScrollInt", 50));
  numbers->addSpacing(12);
  numbers->addWidget(new QLabel(QStringLiteral("速度")));
  numbers->addWidget(Number("Quake_ScrollSpd", 50));
  numbers->addStretch();
  tv->addLayout(numbers);
  auto* position = new QPushButton(QStringLiteral("表示位置設定"));
  position->setObjectName(QStringLiteral("TickerPosition"));
  connect(position, &QPushButton::clicked, this, [this] { OpenPositionTicker(); });
  tv->addWidget(position, 0, Qt::AlignLeft);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(view);
  layout->addWidget(ticker);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildTsunamiPage() {
  auto* page = new QWidget;
  auto* frame = new QGroupBox(QStringLiteral("津波予報"));
  auto* v = new QVBoxLayout(frame);
  v->addWidget(Box(QStringLiteral("津波予報を表示する"), "Tidal_View"));
  v->addWidget(Box(QStringLiteral("署名を検証しない（低負荷）"), "Tidal_NoVefiry"));
  v->addWidget(Box(QStringLiteral("受信時、音を鳴らす"), "Tidal_Sound"));
  auto* sounds = new QHBoxLayout;
  sounds->addSpacing(20);
  sounds->addWidget(Box(QStringLiteral("更新時にも鳴らす"), "Tidal_RenewSound"));
  sounds->addWidget(Box(QStringLiteral("解除時にも鳴らす"), "Tidal_CancelSound"));
  sounds->addStretch();
  v->addLayout(sounds);
  v->addWidget(Box(QStringLiteral("常に手前に表示する"), "Tidal_TopMost"));
  v->addWidget(Box(QStringLiteral("フォーカスを奪わない"), "Tidal_NoFocus"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(frame);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildUserQuakePage() {
  auto* page = new QWidget;
  auto* view = new QGroupBox(QStringLiteral("表示"));
  auto* grid = new QGridLayout(view);
  grid->addWidget(Box(QStringLiteral("地震感知情報を表示する"), "UQuake_View"), 0, 0);
  grid->addWidget(Box(QStringLiteral("署名を検証しない（低負荷）"), "UQuake_NoVerify"), 0, 1);
  auto* map = new QCheckBox(QStringLiteral("地図で表示する"));
  map->setObjectName(QStringLiteral("UQuake_MapUnbound"));
  map->setChecked(true);
  grid->addWidget(map, 1, 0);
  grid->addWidget(Box(QStringLiteral("常に手前"), "UQuake_TopMost"), 1, 1);
  grid->addWidget(Box(QStringLiteral("フォーカスを奪わない"), "UQuake_NoFocus"), 2, 1);

  auto* levelFrame = new QGroupBox(QStringLiteral("表示レベル："));
  auto* lh = new QHBoxLayout(levelFrame);
  slider_ = new QSlider(Qt::Vertical);
  slider_->setObjectName(QStringLiteral("UQuake_NewJudgePer"));
  slider_->setRange(0, 4);
  slider_->setPageStep(1);
  slider_->setTickPosition(QSlider::TicksBothSides);
  slider_->setTickInterval(1);
  slider_->setFixedHeight(130);
  connect(slider_, &QSlider::valueChanged, this, [this] { ShowLevelTexts(); });
  lh->addWidget(slider_);
  auto* texts = new QVBoxLayout;
  levelTitle_ = new QLabel;
  levelTitle_->setObjectName(QStringLiteral("LevelTitle"));
  QFont bold = levelTitle_->font();
  bold.setBold(true);
  levelTitle_->setFont(bold);
  levelText_ = Note(QString());
  levelText_->setObjectName(QStringLiteral("LevelDescription"));
  levelText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  levelText_->setMinimumHeight(80);
  texts->addWidget(levelTitle_);
  texts->addWidget(levelText_, 1);
  levelSound_ = new QCheckBox(QStringLiteral("表示とあわせて音も鳴らす"));
  levelSound_->setObjectName(QStringLiteral("LevelSound"));
  texts->addWidget(levelSound_);

  customFrame_ = new QGroupBox(QStringLiteral("カスタム"));
  customFrame_->setObjectName(QStringLiteral("CustomFrame"));
  auto* cg = new QGridLayout(customFrame_);
  auto addRow = [this, cg](int row, const char* boxKey, const char* textKey, const QString& tail) {
    cg->addWidget(Box(QStringLiteral("受信数が全ピアの"), boxKey), row, 0);
    cg->addWidget(Number(textKey, 44), row, 1);
    cg->addWidget(new QLabel(tail), row, 2);
  };
  addRow(0, "UQuake_PerView", "UQuake_ViewPer", QStringLiteral("%で表示"));
  addRow(1, "UQuake_PerSound", "UQuake_SoundPer", QStringLiteral("%で鳴動"));
  cg->setColumnStretch(3, 1);
  texts->addWidget(customFrame_);
  lh->addLayout(texts, 1);

  // The sound box of the levels and the custom frame's sound box mirror
  // each other.
  auto* customSound = customFrame_->findChild<QCheckBox*>(QStringLiteral("UQuake_PerSound"));
  connect(levelSound_, &QCheckBox::clicked, customSound, [customSound](bool on) { customSound->setChecked(on); });
  connect(customSound, &QCheckBox::clicked, levelSound_, [this](bool on) { levelSound_->setChecked(on); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(view);
  layout->addWidget(levelFrame, 1);
  return page;
}

QWidget* OptionsDialog::BuildPluginPage() {
  auto* page = new QWidget;
  auto* pelion = new QGroupBox(QStringLiteral("雑談プラグイン"));
  auto* pv = new QVBoxLayout(pelion);
  usePelion_ = Box(QStringLiteral("雑談プラグインを使用する"), "UsePelion");
  pv->addWidget(usePelion_);
  pelionNote_ = Note(QStringLiteral("雑談プラグインが導入されていません。"));
  pelionNote_->setObjectName(QStringLiteral("PelionNote"));
  pv->addWidget(pelionNote_);
  pv->addWidget(Note(QStringLiteral("※変更は次回起動時から有効になります。")));

  auto* list = new QGroupBox(QStringLiteral("接続中のプラグイン"));
  auto* lv = new QVBoxLayout(list);
  pluginList_ = new QListWidget;
  pluginList_->setObjectName(QStringLiteral("PluginList"));
  pluginList_->setFixedHeight(110);
  lv->addWidget(pluginList_);
  auto* settings = new QPushButton(QStringLiteral("プラグイン設定..."));
  settings->setObjectName(QStringLiteral("PluginSettings"));
  connect(settings, &QPushButton::clicked, this, [this] {
    const int slot = pluginList_->currentRow() + 1;
    if (slot >= 1 && hooks_.pluginOptions) hooks_.pluginOptions(slot);
  });
  lv->addWidget(settings, 0, Qt::AlignLeft);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pelion);
  layout->addWidget(list);
  layout->addStretch();
  return page;
}

QWidget* OptionsDialog::BuildEewPage() {
  auto* page = new QWidget;
  auto* frame = new QGroupBox(QStringLiteral("緊急地震速報"));
  auto* v = new QVBoxLayout(frame);
  v->addWidget(Box(QStringLiteral("配信試験（オープンβ）に参加する"), "UseEEW"));
  eewCheck_ = new QPushButton(QStringLiteral("表示を確認する"));
  eewCheck_->setObjectName(QStringLiteral("EewCheck"));
  connect(eewCheck_, &QPushButton::clicked, this, [this] {
    if (hooks_.sendToPlugins)
      hooks_.sendToPlugins(QStringLiteral("EEW%1 1").arg(ctx_.settings.UseEEW), false);
  });
  v->addWidget(eewCheck_, 0, Qt::AlignLeft);
  eewNote_ = Note(QStringLiteral("※参加にはプラグインの導入が必要です。"));
  eewNote_->setObjectName(QStringLiteral("EewNote"));
  v->addWidget(eewNote_);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(frame);
  layout->addStretch();
  return page;
}

void OptionsDialog::LoadControls() {
  const Settings& s = ctx_.settings;
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    if (const FlagBinding* b = FlagOf(box->objectName())) box->setChecked(s.*(b->field) == 1);
  }
  auto setText = [this](const char* key, qint64 value) {
    findChild<QLineEdit*>(QString::fromLatin1(key))->setText(QString::number(value));
  };
  setText("Listen_Port", s.Listen_Port);
  setText("Peer_Socket", s.Peer_Socket);
  setText("Peer_Timeout", s.Peer_Timeout);
  setText("Server_Timeout", s.Server_Timeout);
  setText("Quake_ViewCount", s.Quake_ViewCount);
  setText("Quake_ScrollInt", s.Quake_ScrollInt);
  setText("Quake_ScrollSpd", s.Quake_ScrollSpd);
  setText("UQuake_ViewPer", s.UQuake_ViewPer);
  setText("UQuake_SoundPer", s.UQuake_SoundPer);
  quakeLevel_->setCurrentIndex(qBound(0, s.Quake_Level - 1, 8));
  slider_->setValue(qBound(0, static_cast<int>(s.UQuake_NewJudgePer), 4));
  levelSound_->setChecked(s.UQuake_PerSound == 1);
  volume_->setValue(qBound(0, 100 - static_cast<int>(s.Snd_Volume), 100));
  ShowVolumeText();
  const int index = region_->findData(static_cast<int>(s.Area_Code));
  region_->setCurrentIndex(index);
}

void OptionsDialog::ShowLevelTexts() {
  const int level = slider_->value();
  const LevelText& text = kLevels[level];
  levelTitle_->setText(level == 0 ? QStringLiteral("カスタム（上級者向け設定）")
                                  : QStringLiteral("レベル%1").arg(level) + QString::fromUtf8(text.suffix));
  levelText_->setText(QString::fromUtf8(text.lines));
  customFrame_->setVisible(level == 0);
  levelSound_->setVisible(level != 0);
}

QString OptionsDialog::LevelTitle() const { return levelTitle_->text(); }
QString OptionsDialog::LevelDescription() const { return levelText_->text(); }
bool OptionsDialog::CustomFrameVisible() const { return !customFrame_->isHidden(); }

void OptionsDialog::ShowVolumeText() {
  volumeText_->setText(QString::number(100 - volume_->value()) + QLatin1Char('%'));
}

void OptionsDialog::ShowPage(int index) {
  if (index < 0 || index >= pages_->count()) return;
  pages_->setCurrentRow(index);
  stack_->setCurrentIndex(index);
}

bool OptionsDialog::EewPageListed() const { return pages_->count() > kEewPage; }

void OptionsDialog::AddEewPage() {
  if (EewPageListed()) return;
  pages_->addItem(QString::fromUtf8(kPageNames[kEewPage]));
  collectKeys_ = false;
}

bool OptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pages_ && event->type() == QEvent::KeyPress && collectKeys_) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_A) keyTrail_.clear();
    keyTrail_ += QString::number(key);
    if (keyTrail_ == HiddenPageSequence()) AddEewPage();
    if (keyTrail_.size() > 64) keyTrail_ = keyTrail_.right(64);
  }
  return QDialog::eventFilter(watched, event);
}

void OptionsDialog::keyPressEvent(QKeyEvent* event) {
  // Escape cancels like the button; Enter presses the default button.
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
  // The close box cancels.
  CloseTicker();
  if (services_.sounds) services_.sounds->SetOggVolume(ctx_.settings.Snd_Volume);
  QDialog::closeEvent(event);
}

void OptionsDialog::Warn(const QString& text) {
  if (ctx_.ui.boxes) ctx_.ui.boxes->Show(text, BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok);
}

void OptionsDialog::TestSound() {
  if (!services_.sounds) return;
  services_.sounds->SetOggVolume(100 - volume_->value());
  services_.sounds->PlayOgg(services_.sounds->SoundFolder() + QStringLiteral("Orva_Snd1.ogg"));
}

void OptionsDialog::OpenPositionTicker() {
  if (ticker_ || !services_.openPositionTicker) return;
  ticker_ = services_.openPositionTicker(
      QPoint(ctx_.settings.Quake_ViewX, ctx_.settings.Quake_ViewY),
      QStringLiteral("ドラッグしてウインドウ位置を変更します。変更が終わったら、オプションの「OK」をクリックします。"));
}

void OptionsDialog::CloseTicker() {
  if (ticker_) ticker_->close();
  ticker_ = nullptr;
}

void OptionsDialog::RegisterStartup() {
  if (!ctx_.ui.boxes) return;
  switch (CreateStartupShortcut(ctx_.programFolder)) {
    case StartupResult::Created:
      ctx_.ui.boxes->Show(QStringLiteral("スタートアップに登録しました。"), BoxIcon::Information, BoxButtons::Ok,
                          BoxAnswer::Ok);
      break;
    case StartupResult::NoFolder:
      ctx_.ui.boxes->Show(QStringLiteral("スタートアップに登録できませんでした。") + kLineBreak +
                              QStringLiteral("（パスの取得に失敗しました）"),
                          BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok);
      break;
    case StartupResult::WriteFailed:
      ctx_.ui.boxes->Show(QStringLiteral("スタートアップに登録できませんでした。") + kLineBreak +
                              QStringLiteral("（ファイルを書き込めませんでした）"),
                          BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok);
      break;
  }
}

bool OptionsDialog::Accept() {
  Settings& s = ctx_.settings;
  auto take = [this, &s](std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      const FlagBinding* b = FlagOf(QString::fromLatin1(key));
      s.*(b->field) = findChild<QCheckBox*>(QString::fromLatin1(key))->isChecked() ? 1 : 0;
    }
  };
  auto text = [this](const char* key) { return findChild<QLineEdit*>(QString::fromLatin1(key))->text(); };
  constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
  constexpr qint64 kMax32 = std::numeric_limits<qint32>::max();
  qint64 a = 0, b = 0;

  // 1
  take({"Update_Use", "SoftwareStart_Check", "Regulation_Check", "Before_Prompt", "Modify_Prompt"});
  s.Snd_Volume = static_cast<qint16>(100 - volume_->value());
  if (services_.sounds) services_.sounds->SetOggVolume(s.Snd_Volume);
  // 2
  take({"Quake_View", "Quake_NoVerify", "Quake_Map", "Quake_MapJMAOnly", "Quake_Sound", "Quake_ChangeSound",
        "Quake_TopMost", "Quake_NoFocus", "Quake_Scroll", "Quake_LevelSpec"});
  s.Quake_Level = quakeLevel_->currentIndex() + 1;
  if (ticker_) {
    s.Quake_ViewX = ticker_->x();
    s.Quake_ViewY = ticker_->y();
    CloseTicker();
  }
  // 3
  if (!ParseNumber(text("Quake_ScrollInt"), kMin32, kMax32, &a) ||
      !ParseNumber(text("Quake_ScrollSpd"), kMin32, kMax32, &b)) {
    Warn(QStringLiteral("「地震情報」のスクロール間隔・速度の値が正しくありません。"));
    return false;
  }
  s.Quake_ScrollInt = static_cast<qint32>(a);
  s.Quake_ScrollSpd = static_cast<qint32>(b);
  // 4
  if (!ParseNumber(text("Quake_ViewCount"), kMin32, kMax32, &a)) {
    Warn(QStringLiteral("「地震情報」の「表示回数」の値が正しくありません。"));
    return false;
  }
  s.Quake_ViewCount = static_cast<qint32>(a);
  // 5
  take({"Tidal_View", "Tidal_NoVefiry", "Tidal_Sound", "Tidal_RenewSound", "Tidal_CancelSound", "Tidal_TopMost",
        "Tidal_NoFocus", "UQuake_NoVerify", "UQuake_BeforeNotify", "UQuake_AfterNotify"});
  // 6
  // The slider's value is the level (top 4, bottom 0).
  s.UQuake_NewJudgePer = static_cast<quint8>(slider_->value());
  s.UQuake_NewJudge = s.UQuake_NewJudgePer == 0 ? 0 : 1;
  take({"UQuake_View", "UQuake_PerView", "UQuake_PerSound"});
  if (!ParseNumber(text("UQuake_ViewPer"), 0, 255, &a) || !ParseNumber(text("UQuake_SoundPer"), 0, 255, &b)) {
    Warn(QStringLiteral("「地震感知情報」の「30秒間の受信数が全ピアの X ％以上」の値が正しくありません。"));
    return false;
  }
  s.UQuake_ViewPer = static_cast<quint8>(a);
  s.UQuake_SoundPer = static_cast<quint8>(b);
  // 7
  take({"UQuake_TrayLeftC", "UQuake_TrayLeftDC", "UQuake_TrayCenterC", "UQuake_TrayCenterDC", "UQuake_TrayRightDC",
        "UQuake_TrayPopup", "UQuake_TopMost", "UQuake_NoFocus"});
  // 8
  const QString peersText = text("Peer_Socket");
  if (!ParseNumber(peersText, 5, 255, &a)) {
    QString message = QStringLiteral("「接続」の「ピアとの最大接続数」の値が正しくありません。");
    if (IsNumber(peersText)) message += kLineBreak + QStringLiteral("5～255の範囲で指定してください。");
    Warn(message);
    return false;
  }
  if (a != s.Peer_Socket) {
    s.Peer_Socket = static_cast<qint32>(a);
    if (services_.rebuildPeerSlots) services_.rebuildPeerSlots();
  }
  // 9
  if (!ParseNumber(text("Peer_Timeout"), std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(),
                   &a) ||
      !ParseNumber(text("Server_Timeout"), std::numeric_limits<qint16>::min(),
                   std::numeric_limits<qint16>::max(), &b)) {
    Warn(QStringLiteral("「接続」の「（ピア・サーバーとの）接続タイムアウト」の値が正しくありません。"));
    return false;
  }
  s.Peer_Timeout = static_cast<qint16>(a);
  s.Server_Timeout = static_cast<qint16>(b);
  // 10 The old mapping goes while the settings still name the old port.
  const QString portText = text("Listen_Port");
  if (!ParseNumber(portText, 1, 65535, &a)) {
    QString message = QStringLiteral("「接続」の「ポート番号」の値が正しくありません。");
    if (IsNumber(portText)) message += kLineBreak + QStringLiteral("1～65535の範囲で指定してください。");
    Warn(message);
    return false;
  }
  const bool upnpTicked = findChild<QCheckBox*>(QStringLiteral("Use_UPnP"))->isChecked();
  if (s.Use_UPnP == 1 && (a != s.Listen_Port || !upnpTicked)) {
    hide();
    if (hooks_.removePortMapping) hooks_.removePortMapping();
  }
  s.Listen_Port = static_cast<qint32>(a);
  // 11 (In_TaskTray, a key of the connection section, with the page 0 boxes)
  take({"Auto_Connect", "Use_UPnP", "Port_Listen", "In_TaskTray", "UsePelion", "UseEEW"});
  // 12
  if (region_->currentIndex() >= 0)
    s.Area_Code = static_cast<qint16>(RegionCodeOfName(regions_, region_->currentText(), s.Area_Code));
  // 13
  SaveSettings(ctx_.programFolder, s);
  hide();
  done(QDialog::Accepted);
  return true;
}

void OptionsDialog::Cancel() {
  CloseTicker();
  if (services_.sounds) services_.sounds->SetOggVolume(ctx_.settings.Snd_Volume);
  hide();
  done(QDialog::Rejected);
}

}  // namespace orva::shell
