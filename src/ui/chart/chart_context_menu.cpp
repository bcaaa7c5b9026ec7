#include "ui/chart/chart_context_menu.h"

#include <QActionGroup>
#include <QMenu>

namespace qib2::ui {
namespace {

QAction* AddEntry(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

}  // namespace

ChartMenu BuildChartMenu(QWidget* parent) {
  ChartMenu m;
  m.menu = new QMenu(parent);
  m.menu->setObjectName(QStringLiteral("ChartMenu"));
  m.pick_channel = AddEntry(m.menu, "ChartPickChannel", QStringLiteral("&Chart Channel..."));
  m.overlay_channel = AddEntry(m.menu, "ChartOverlayChannel", QStringLiteral("&Overlay Channel..."));
  m.remove_overlay = AddEntry(m.menu, "ChartRemoveOverlay", QStringLiteral("&Remove Overlay"));
  m.menu->addSeparator();
  m.axis_beacon = AddEntry(m.menu, "ChartAxisBeacon", QStringLiteral("X Axis: &Beacon Number"));
  m.axis_time = AddEntry(m.menu, "ChartAxisTime", QStringLiteral("X Axis: FCPU &Date-Time (UTC)"));
  m.axis_reception = AddEntry(m.menu, "ChartAxisReception", QStringLiteral("X Axis: Rece&ption Time (UTC)"));
  auto* axes = new QActionGroup(m.menu);
  for (QAction* axis : {m.axis_beacon, m.axis_time, m.axis_reception}) {
    axis->setCheckable(true);
    axes->addAction(axis);
  }
  m.axis_beacon->setChecked(true);
  m.reset_zoom = AddEntry(m.menu, "ChartResetZoom", QStringLiteral("Show &All Beacons"));
  m.menu->addSeparator();
  m.export_image = AddEntry(m.menu, "ChartExportImage", QStringLiteral("&Export Picture (PNG, SVG)..."));
  m.export_csv = AddEntry(m.menu, "ChartExportCsv", QStringLiteral("Export Shown &Values (CSV)..."));
  return m;
}

}  // namespace qib2::ui
