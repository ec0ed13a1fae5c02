/*
 * Implements the form's control wrappers over Qt widgets. Each constructor creates its widget on
 * the given parent, places it with Attach and connects Qt signals to the control's handler member,
 * so handlers assigned after construction still run. TPageControl keeps a list of sheets parallel
 * to its tab indices. TTimer nests one QTimer per running handler depth and can tick on a readable
 * descriptor. TOpenDialog asks a shared responder before falling back to the Qt file dialog.
 */
#include "ui/widgets/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "ui/widgets/application.h"

namespace tavel::ui {
namespace {

// Q and S convert through UTF-8 both ways, so the Cyrillic captions in string literals keep their
// text.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Starts from the application's default font and sets a pixel size: 8 points gives 11 pixels, and
// any other value gives 13.
QFont FontOfPoints(int points, bool bold = false) {
  QFont font = TApplication::DefaultFont();
  font.setPixelSize(points == 8 ? 11 : 13);
  font.setBold(bold);
  return font;
}

}  // namespace

// Every control calls this from its constructor; widget_ stays null until then, and the other
// TControl methods dereference it.
void TControl::Attach(QWidget* widget, const Rect& place) {
  widget_ = widget;
  widget_->setGeometry(place.left, place.top, place.width, place.height);
}

void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
// Tests only the control's own disabled flag, so a control on a disabled sheet still reports
// enabled.
bool TControl::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetVisible(bool visible) { widget_->setVisible(visible); }
// isHidden rather than isVisible, so a control on a window not yet shown still reports visible
// unless it was hidden explicitly.
bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::SetHint(const std::string& hint) { widget_->setToolTip(Q(hint)); }
std::string TControl::Hint() const { return S(widget_->toolTip()); }
Rect TControl::Place() const {
  const QRect g = widget_->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

TButton::TButton(QWidget* parent, const Rect& place, const std::string& caption)
    : button_(new QPushButton(Q(caption), parent)) {
  Attach(button_, place);
  // Keeps the button from becoming the default one that Enter presses in a dialog.
  button_->setAutoDefault(false);
  // The lambda reads OnClick when the click happens, so a handler assigned after construction is
  // the one that runs.
  QObject::connect(button_, &QPushButton::clicked, [this] { RunHandler(OnClick); });
}
void TButton::SetCaption(const std::string& caption) { button_->setText(Q(caption)); }
std::string TButton::Caption() const { return S(button_->text()); }
void TButton::Click() { button_->click(); }

TSpeedButton::TSpeedButton(QWidget* parent, const Rect& place, const std::string& caption)
    : button_(new QToolButton(parent)) {
  Attach(button_, place);
  button_->setAutoRaise(true);
  if (caption.empty()) {
    button_->setIcon(TApplication::SearchIcon());
  } else {
    button_->setText(Q(caption));
  }
  QObject::connect(button_, &QToolButton::clicked, [this] { RunHandler(OnClick); });
}
std::string TSpeedButton::Caption() const { return S(button_->text()); }
void TSpeedButton::Click() { button_->click(); }

TLabel::TLabel(QWidget* parent, const Rect& place, const std::string& caption, bool autoSize)
    : label_(new QLabel(Q(caption), parent)), autoSize_(autoSize) {
  Attach(label_, place);
  // adjustSize replaces the given width and height with the caption's own size, so a place width
  // of 0 is only a starting value.
  if (autoSize_) label_->adjustSize();
}
void TLabel::SetCaption(const std::string& caption) {
  label_->setText(Q(caption));
  if (autoSize_) label_->adjustSize();
}
std::string TLabel::Caption() const { return S(label_->text()); }

TEdit::TEdit(QWidget* parent, const Rect& place, const std::string& text)
    : edit_(new QLineEdit(Q(text), parent)) {
  Attach(edit_, place);
  // textChanged fires for SetText as well as for typing, so OnChange also runs for the program's
  // own changes.
  QObject::connect(edit_, &QLineEdit::textChanged, [this] { RunHandler(OnChange); });
}
void TEdit::SetText(const std::string& text) { edit_->setText(Q(text)); }
std::string TEdit::Text() const { return S(edit_->text()); }

TLabeledEdit::TLabeledEdit(QWidget* parent, const Rect& place, const std::string& label,
                           const std::string& text)
    : TEdit(parent, place, text), label_(new QLabel(Q(label), parent)) {
  // The label is a sibling on the same parent and is sized first so its height is known: a
  // 13-pixel label over an edit at top 424 lands at 408.
  label_->adjustSize();
  label_->move(place.left, place.top - label_->height() - 3);
  label_->setBuddy(edit_);
}
void TLabeledEdit::SetLabelCaption(const std::string& caption) {
  label_->setText(Q(caption));
  label_->adjustSize();
  label_->move(edit_->x(), edit_->y() - label_->height() - 3);
}
std::string TLabeledEdit::LabelCaption() const { return S(label_->text()); }
// Not virtual: a call through a TControl reference reaches only TControl::SetVisible and leaves
// the label as it was.
void TLabeledEdit::SetVisible(bool visible) {
  TEdit::SetVisible(visible);
  label_->setVisible(visible);
}

TCheckBox::TCheckBox(QWidget* parent, const Rect& place, const std::string& caption, bool checked,
                     int fontPoints, bool autoWidth)
    : box_(new QCheckBox(Q(caption), parent)) {
  Attach(box_, place);
  box_->setChecked(checked);
  // Size 8 keeps the inherited font; any other size gets FontOfPoints, at 13 pixels.
  if (fontPoints != 8) box_->setFont(FontOfPoints(fontPoints));
  autoWidth_ = autoWidth;
  // toggled also fires for SetChecked, so OnClick runs for program changes too.
  QObject::connect(box_, &QCheckBox::toggled, [this] { RunHandler(OnClick); });
}
// The skinned boxes size themselves to their caption; the width given is the least.
void TCheckBox::SetCaption(const std::string& caption) {
  box_->setText(Q(caption));
  // autoWidth_ is consulted only here; the constructor keeps the given width even when the caption
  // is longer.
  if (autoWidth_) box_->resize(std::max(box_->width(), box_->sizeHint().width()), box_->height());
}
std::string TCheckBox::Caption() const { return S(box_->text()); }
bool TCheckBox::Checked() const { return box_->isChecked(); }
void TCheckBox::SetChecked(bool checked) { box_->setChecked(checked); }

TComboBox::TComboBox(QWidget* parent, const Rect& place, const std::vector<std::string>& items)
    : combo_(new QComboBox(parent)) {
  Attach(combo_, place);
  // Editable with NoInsert: the operator may type freely, but typed text never becomes an item.
  combo_->setEditable(true);
  combo_->setInsertPolicy(QComboBox::NoInsert);
  for (const auto& item : items) combo_->addItem(Q(item));
  // Starts with nothing chosen and an empty edit text, whatever the items are.
  combo_->setCurrentIndex(-1);
  QObject::connect(combo_, &QComboBox::activated, [this] { RunHandler(OnChange); });
  QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, [this] { RunHandler(OnChange); });
}
void TComboBox::Clear() {
  combo_->clear();
  combo_->clearEditText();
}
void TComboBox::AddItem(const std::string& item) {
  // Qt makes the first item added to an empty box current, so the old index is restored and a box
  // with nothing chosen stays at -1.
  const int keep = combo_->currentIndex();
  combo_->addItem(Q(item));
  combo_->setCurrentIndex(keep);
}
int TComboBox::ItemCount() const { return combo_->count(); }
std::string TComboBox::Item(int index) const { return S(combo_->itemText(index)); }
int TComboBox::ItemIndex() const {
  const int index = combo_->currentIndex();
  // Typed text that differs from the chosen item's text, such as "Num 2x" after choosing "Num 2",
  // yields -1.
  if (index < 0 || combo_->currentText() != combo_->itemText(index)) return -1;
  return index;
}
void TComboBox::SetItemIndex(int index) {
  combo_->setCurrentIndex(index);
  // Index -1 also clears the typed text, so no earlier text lingers.
  if (index < 0) combo_->clearEditText();
}
std::string TComboBox::Text() const { return S(combo_->currentText()); }
void TComboBox::SetText(const std::string& text) { combo_->setEditText(Q(text)); }
void TComboBox::ChooseByOperator(int index) {
  combo_->setCurrentIndex(index);
  // Emitting activated by hand runs OnChange as an operator's choice would, which SetItemIndex
  // does not.
  emit combo_->activated(index);
}

TMemo::TMemo(QWidget* parent, const Rect& place) : memo_(new QPlainTextEdit(parent)) {
  Attach(memo_, place);
  // Read-only, so lines arrive only through AddLine.
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo_->setStyleSheet("QPlainTextEdit { background: white; color: black; }");
}
void TMemo::AddLine(const std::string& line) {
  // lines_ keeps each line as it was added, so Lines() returns them unwrapped and without reading
  // the widget back.
  lines_.push_back(line);
  memo_->appendPlainText(Q(line));
}
void TMemo::Clear() {
  lines_.clear();
  memo_->clear();
}
std::vector<std::string> TMemo::Lines() const { return lines_; }

TProgressBar::TProgressBar(QWidget* parent, const Rect& place, int position)
    : bar_(new QProgressBar(parent)) {
  Attach(bar_, place);
  // The range is fixed at 0 to 100, so a position is a percentage: 51 fills just over half the
  // bar.
  bar_->setRange(0, 100);
  bar_->setValue(position);
  bar_->setTextVisible(false);
}
void TProgressBar::SetPosition(int position) { bar_->setValue(position); }
int TProgressBar::Position() const { return bar_->value(); }

// Draws only a sunken horizontal line and resizes nothing.
TSplitter::TSplitter(QWidget* parent, const Rect& place) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  Attach(line, place);
}

class LedWidget : public QWidget {
 public:
  explicit LedWidget(QWidget* parent) : QWidget(parent) {}
  bool lit = false;
  QString text;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor litFill(0x00, 0x51, 0x53);
    // The dark fill is the lit colour with its green and blue channels divided by 3.
    const QColor darkFill(0x00, 0x51 / 3, 0x53 / 3);
    const QRect area = rect();
    painter.fillRect(area, lit ? litFill : darkFill);
    painter.setPen(QColor(0x80, 0x80, 0x80));  // lowered bevel: shadow top-left
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(Qt::white);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomRight());
    painter.setPen(lit ? QColor(0x00, 0xFF, 0xFF) : QColor(0x00, 0x48, 0x48));
    painter.drawText(area, Qt::AlignCenter, text);
  }
};

TLed::TLed(QWidget* parent, const Rect& place, const std::string& text) : led_(new LedWidget(parent)) {
  Attach(led_, place);
  led_->setFont(FontOfPoints(8, true));  // once; every paint uses the widget's font
  led_->text = Q(text);
}
void TLed::SetActive(bool lit) {
  // An unchanged state returns early, so repeated calls cause no repaint.
  if (led_->lit == lit) return;
  led_->lit = lit;
  led_->update();
}
bool TLed::Active() const { return led_->lit; }
void TLed::SetCentreText(const std::string& text) {
  led_->text = Q(text);
  led_->update();
}
std::string TLed::CentreText() const { return S(led_->text); }

TPageControl::TPageControl(QWidget* parent, const Rect& place) : tabs_(new QTabWidget(parent)) {
  Attach(tabs_, place);
}
QWidget* TPageControl::AddPage(TTabSheet& sheet, const std::string& caption) {
  // The page is created without a parent; addTab makes the tab widget its parent and owner.
  auto* page = new QWidget;
  tabs_->addTab(page, Q(caption));
  // sheets_ grows alongside the tabs, so sheets_[i] is the sheet of tab i; IndexOf and ActivePage
  // rely on this.
  sheets_.push_back(&sheet);
  return page;
}
int TPageControl::IndexOf(const TTabSheet& sheet) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    if (sheets_[i] == &sheet) return static_cast<int>(i);
  }
  // Returns -1 for a sheet not added here, and the Qt calls that use it then act on no tab.
  return -1;
}
void TPageControl::SetPageCaption(const TTabSheet& sheet, const std::string& caption) {
  tabs_->setTabText(IndexOf(sheet), Q(caption));
}
std::string TPageControl::PageCaption(const TTabSheet& sheet) const {
  return S(tabs_->tabText(IndexOf(sheet)));
}
void TPageControl::SetTabShown(const TTabSheet& sheet, bool shown) {
  tabs_->setTabVisible(IndexOf(sheet), shown);
}
bool TPageControl::TabShown(const TTabSheet& sheet) const { return tabs_->isTabVisible(IndexOf(sheet)); }
int TPageControl::ShownTabCount() const {
  int shown = 0;
  for (int i = 0; i < tabs_->count(); ++i) shown += tabs_->isTabVisible(i) ? 1 : 0;
  return shown;
}
void TPageControl::SetActivePage(const TTabSheet& sheet) { tabs_->setCurrentIndex(IndexOf(sheet)); }
const TTabSheet* TPageControl::ActivePage() const {
  const int index = tabs_->currentIndex();
  // With no current tab, as when no page exists, the result is nullptr.
  return index < 0 ? nullptr : sheets_[static_cast<std::size_t>(index)];
}

TTabSheet::TTabSheet(TPageControl& pages, const std::string& caption) {
  // The page widget becomes this sheet's widget_, so TControl calls act on the whole page. Attach
  // is never called, so the tab widget sizes the page.
  widget_ = pages.AddPage(*this, caption);
}

TTimer::TTimer(int interval) : interval_(interval) {}
TTimer::~TTimer() = default;

// Creates QTimers lazily, one for each nesting level up to depth. Each is bound to its own level,
// and all live until the TTimer is destroyed.
QTimer& TTimer::TimerAtDepth(std::size_t depth) {
  while (timers_.size() <= depth) {
    const std::size_t level = timers_.size();
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, level] { Fire(level); });
    timers_.push_back(std::move(timer));
  }
  return *timers_[depth];
}

void TTimer::StopFrom(std::size_t depth) {
  for (std::size_t i = depth; i < timers_.size(); ++i) timers_[i]->stop();
}

// Between ticks the outermost level waits on the wake descriptor where there
// is one, else on the clock.
void TTimer::ArmBetweenTicks() {
  QTimer& clock = TimerAtDepth(0);
  if (wake_) wake_->setEnabled(enabled_ && WaitsForWake());
  // Enabled and waiting on the wake leaves the notifier on and the clock off. Rested, the clock
  // starts unless it is already running, which keeps the period it is in.
  if (!enabled_ || WaitsForWake()) {
    clock.stop();
  } else if (!clock.isActive()) {
    clock.start(interval_);
  }
}

// Qt does not re-enter a timer whose tick is still running, so a tick that
// opens a modal box lets a timer one level deeper carry on ticking inside it.
// The wake waits while the outermost tick runs, so it never starts a second.
void TTimer::Fire(std::size_t depth) {
  // A tick from any level other than the current one is dropped: while depth_ is 1, timeouts of
  // the outermost clock do nothing.
  if (!enabled_ || depth != depth_) return;
  if (depth == 0) {
    rested_ = false;
    if (wake_) wake_->setEnabled(false);
  }
  ++depth_;
  // The next level is armed before the handler runs, so a modal box the handler opens still gets
  // ticks through Fire(depth_).
  TimerAtDepth(depth_).start(interval_);
  RunHandler(OnTimer);
  // After the handler returns, every level from its own upward is stopped, which discards stale
  // nested ticks.
  StopFrom(depth_);
  --depth_;
  if (depth_ == 0) {
    ArmBetweenTicks();
  } else if (enabled_ && !TimerAtDepth(depth_).isActive()) {
    TimerAtDepth(depth_).start(interval_);
  }
}

void TTimer::Rest() {
  // Counts only from the outermost handler; a Rest() inside a nested tick changes nothing.
  if (depth_ == 1) rested_ = true;
}

void TTimer::SetInterval(int interval) {
  if (interval == interval_) return;
  interval_ = interval;
  // While disabled, or idle and waiting on the wake, the new interval is only stored and applies
  // when the clock next starts.
  if (!enabled_ || (depth_ == 0 && WaitsForWake())) return;
  TimerAtDepth(depth_).start(interval_);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled_) {
    // Stops every level, even those under a running handler, and Fire's enabled_ check drops
    // anything still queued.
    StopFrom(0);
    if (wake_) wake_->setEnabled(false);
  } else if (depth_ == 0) {
    ArmBetweenTicks();
  } else {
    // When enabled from inside a handler, only the current depth's timer starts; the clock or wake
    // is armed when the outermost tick ends.
    TimerAtDepth(depth_).start(interval_);
  }
}

// The notifier is switched off before it goes, so nothing watches a
// descriptor about to be closed; Qt allows its deletion from its own signal.
void TTimer::SetWakeDescriptor(std::optional<int> descriptor) {
  if (wake_) wake_->setEnabled(false);
  wake_.reset();
  rested_ = false;
  if (descriptor) {
    wake_ = std::make_unique<QSocketNotifier>(*descriptor, QSocketNotifier::Read);
    // Created disabled. ArmBetweenTicks turns it on only when the timer is enabled and idle, and a
    // call made during a tick leaves that to the tick's end.
    wake_->setEnabled(false);
    // A readable descriptor enters as an outermost tick, so Fire ignores it while any handler of
    // this timer is running.
    QObject::connect(wake_.get(), &QSocketNotifier::activated, [this] { Fire(0); });
  }
  if (depth_ == 0) ArmBetweenTicks();
}

namespace {
// Function-local static: empty until SetOpenDialogResponder sets it, and shared by every
// TOpenDialog.
OpenDialogResponder& DialogResponder() {
  static OpenDialogResponder responder;
  return responder;
}

// "Name|*.ext|Name|*.*" to Qt's "Name (*.ext);;Name (*.*)".
QString QtFilterOf(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList choices;
  // Takes the parts in pairs and drops a trailing name without a pattern, so "A|*.a|B" yields only
  // "A (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) choices << parts[i] + " (" + parts[i + 1] + ")";
  return choices.join(";;");
}
}  // namespace

void SetOpenDialogResponder(OpenDialogResponder responder) { DialogResponder() = std::move(responder); }

bool TOpenDialog::Execute() {
  std::optional<std::string> chosen;
  if (DialogResponder()) {
    chosen = DialogResponder()(filter_);
  } else {
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), QtFilterOf(filter_));
    // Qt returns an empty path when the operator cancels, which leaves chosen unset.
    if (!path.isEmpty()) chosen = S(path);
  }
  // A cancelled dialog or a responder answering nullopt returns false and keeps the previous
  // FileName().
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

}  // namespace tavel::ui
