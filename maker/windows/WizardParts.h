#pragma once
// Pieces both wizards are built from: the picture panel on the left, the
// welcome page, and pages with a heading and the "Click Next" line.

#include <QImage>
#include <QLinearGradient>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace WizardParts {

// The evening sky, top to bottom over height, that both side pictures are
// painted on.
QLinearGradient duskSky(int height);
// Text that wraps, set at the top left.
QLabel* wrapped(const QString& text);
// The sunken panel holding the wizard's side picture; image receives the
// picture's label.
QFrame* sidePanel(const QImage& picture, QLabel** image);
// The first page's body: what the wizard does, then a bold "NOTE:".
QWidget* welcomeBody(const QString& intro, const QString& note);
// A page: its heading (none when title is empty), the body, and the line
// saying how to go on. A stretching body takes the free height.
QWidget* page(const QString& objectName, const QString& title, QWidget* body, bool stretchBody, bool last,
              QLabel** heading = nullptr);

} // namespace WizardParts
