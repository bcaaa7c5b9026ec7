#pragma once
// Help: the window's guide (docs/window.md, built into the program) rendered from its Markdown,
// or only its table of keys and mouse actions.

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qib2::ui {

class GuideWindow : public QWidget {
  Q_OBJECT

 public:
  enum class Part : unsigned char { kWhole, kShortcuts };

  explicit GuideWindow(Part part = Part::kWhole);
  void Show(Part part);
  const QTextBrowser& Browser() const { return *browser_; }

 private:
  QTextBrowser* browser_;
};

// The guide's Markdown; empty if the program was built without it.
QString GuideMarkdown();
// Its table of keys and mouse actions, headed, as Markdown.
QString ShortcutsMarkdown();

}  // namespace qib2::ui
