#pragma once
// What screen readers get from the window's own widgets beyond Qt's defaults: the channel
// selectors as radio buttons (they are not auto-exclusive, which Qt would report as check boxes)
// read with their values, and the chart as a chart whose description says what it shows.

namespace qib2::ui {

// Once per program, before the first widget is asked for its interface.
void InstallAccessibility();

}  // namespace qib2::ui
