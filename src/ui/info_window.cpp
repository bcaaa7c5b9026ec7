#include "ui/info_window.h"

#include <QGroupBox>
#include <QLabel>

#include "ui/assets.h"
#include "ui/close_keys.h"
#include "ui/svg_picture.h"
#include "ui/window_style.h"

namespace qib2::ui {
namespace {

constexpr char kVersion[] = "1.1";
constexpr char kVersionDate[] = "March 10, 2013";

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& rect, const QString& text, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(rect);
  label->setFont(font);
  return label;
}

void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  SetTextColour(label, kLinkBlue);
}

}  // namespace

QString VersionText() {
  return QStringLiteral("Version ") + QLatin1String(kVersion) + QStringLiteral("    (") + QLatin1String(kVersionDate) +
         QStringLiteral(")");
}

InfoWindow::InfoWindow() {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  CloseOnEscapeOrCtrlW(this);
  setFont(UiFont());
  SetBackground(this, kInfoGrey);
  resize(347, 182);

  AddLabel(this, "Label1", QRect(8, 8, 313, 25), QStringLiteral("QIB-2 Telemetry Decoder"), UiFont(13.5));
  AddLabel(this, "Label3", QRect(8, 40, 217, 17), QStringLiteral("(c) 2012-2013 QZ0QZ"), UiFont());
  auto* call = AddLabel(this, "Label8", QRect(8, 64, 49, 17), QStringLiteral("QZ0QZ"), UiFont(8.25, true));
  SetTextColour(call, Qt::black);

  auto* frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setGeometry(8, 88, 225, 41);
  auto* version = AddLabel(frame, "Label2", QRect(8, 16, 209, 17), VersionText(), UiFont());
  version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  AddLabel(this, "Label6", QRect(8, 144, 57, 17), QStringLiteral("Homepage:"), UiFont());
  MakeLink(AddLabel(this, "Label4", QRect(72, 144, 121, 17), QStringLiteral("qz0qz.example.org"), UiFont()));
  AddLabel(this, "Label7", QRect(8, 160, 41, 17), QStringLiteral("e-mail:"), UiFont());
  MakeLink(AddLabel(this, "Label5", QRect(72, 160, 121, 17), QStringLiteral("qz0qz@example.org"), UiFont()));

  // Reaches 12 px past the right edge: the strip shows only when the window is widened.
  auto* image = new SvgPicture(kPortraitAsset, this);
  image->setObjectName(QStringLiteral("Image1"));
  image->setGeometry(232, 8, 127, 166);
}

}  // namespace qib2::ui
