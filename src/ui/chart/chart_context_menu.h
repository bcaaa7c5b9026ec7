#pragma once
// The chart's context menu: which channels it charts, which x axis it uses, the zoom, and what
// it exports. Each entry has an object name, so that tests trigger it as the user would.

class QAction;
class QMenu;
class QWidget;

namespace qib2::ui {

struct ChartMenu {
  QMenu* menu = nullptr;
  QAction* pick_channel = nullptr;     // ChartPickChannel
  QAction* overlay_channel = nullptr;  // ChartOverlayChannel
  QAction* remove_overlay = nullptr;   // ChartRemoveOverlay
  QAction* axis_beacon = nullptr;      // ChartAxisBeacon, checkable, one of the three axes
  QAction* axis_time = nullptr;        // ChartAxisTime
  QAction* axis_reception = nullptr;   // ChartAxisReception
  QAction* reset_zoom = nullptr;       // ChartResetZoom
  QAction* export_image = nullptr;     // ChartExportImage
  QAction* export_csv = nullptr;       // ChartExportCsv
};

// The menu, owned by `parent`; the caller connects the entries.
ChartMenu BuildChartMenu(QWidget* parent);

}  // namespace qib2::ui
