/*
 * Gives assistive tools tailored interfaces for the channel selectors and the chart. Qt hands a
 * widget's class name to the factory, which wraps the two classes it knows and declines the rest,
 * so those keep Qt's own interfaces. Each wrapper reads its widget anew on every query, stores no
 * copy of the answers, and falls back to QAccessibleWidget for what it does not answer itself.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>

#include "ui/channel_selector.h"
#include "ui/chart/channel_chart.h"

namespace qib2::ui {
namespace {

class SelectorAccessible : public QAccessibleWidget {
 public:
  explicit SelectorAccessible(ChannelSelector* selector) : QAccessibleWidget(selector, QAccessible::RadioButton) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    // Asked of the button each time, because SelectOnly also changes the checks from code, without
    // a click.
    state.checked = Selector()->isChecked();
    return state;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return Selector()->ValueText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() || action == toggleAction()) {
      // click() emits clicked just as the mouse does, so ChannelGrid's handler runs; setChecked
      // would only move the mark.
      Selector()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  ChannelSelector* Selector() const { return static_cast<ChannelSelector*>(widget()); }
};

class ChartAccessible : public QAccessibleWidget {
 public:
  explicit ChartAccessible(ChannelChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

  QString text(QAccessible::Text t) const override {
    const auto* chart = static_cast<const ChannelChart*>(widget());
    if (t == QAccessible::Description) return chart->Description();
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return QStringLiteral("Chart");
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(ChannelSelector::staticMetaObject.className())) {
    return new SelectorAccessible(static_cast<ChannelSelector*>(object));
  }
  if (class_name == QLatin1String(ChannelChart::staticMetaObject.className())) {
    return new ChartAccessible(static_cast<ChannelChart*>(object));
  }
  // Null lets Qt go on to its other factories and to the names of the base classes.
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // The initializer runs on the first call only, so later calls install nothing.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace qib2::ui
