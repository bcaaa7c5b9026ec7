#include "ui/guide_window.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/assets.h"
#include "ui/close_keys.h"

// The resource initialiser has to be named outside any namespace.
static void InitGuideResource() { Q_INIT_RESOURCE(guide); }

namespace qib2::ui {

QString GuideMarkdown() {
  static const bool initialised = (InitGuideResource(), true);
  (void)initialised;
  QFile file(QStringLiteral(":/guide/window.md"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString ShortcutsMarkdown() {
  QString table;
  for (const QString& line : GuideMarkdown().split(u'\n')) {
    if (line.startsWith(u'|')) table += line + u'\n';
  }
  return QStringLiteral("# Keys and mouse\n\n") + table;
}

GuideWindow::GuideWindow(Part part) : browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("GuideWindow"));
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  CloseOnEscapeOrCtrlW(this);
  browser_->setObjectName(QStringLiteral("GuideText"));
  browser_->setAccessibleName(QStringLiteral("Guide"));
  // Links to the other pages of docs/ are not built in: they open outside, where they are.
  browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(760, 640);
  Show(part);
}

void GuideWindow::Show(Part part) {
  setWindowTitle(part == Part::kWhole ? QStringLiteral("Guide") : QStringLiteral("Keys and Mouse"));
  // Pictures are found beside the page, in the program's resources.
  browser_->document()->setBaseUrl(QUrl(QStringLiteral("qrc:/guide/")));
  browser_->setMarkdown(part == Part::kWhole ? GuideMarkdown() : ShortcutsMarkdown());
}

}  // namespace qib2::ui
