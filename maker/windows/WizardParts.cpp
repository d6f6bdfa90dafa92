/*
 * Free functions that build pieces of wizard pages; each returns a new widget without a parent,
 * which the caller must place in a layout that then owns it. sidePanel and page hand back an inner
 * label through an out-parameter so the caller can change the picture or heading later.
 */
#include "windows/WizardParts.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace WizardParts {

QLinearGradient duskSky(int height)
{
    // Vertical from 0 to height, with stops at the top, at 70 percent and at the bottom.
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
    sky.setColorAt(0.7, QColor(0x5b, 0x86, 0xb0));
    sky.setColorAt(1, QColor(0xc9, 0x9a, 0x86));
    return sky;
}

QLabel* wrapped(const QString& text)
{
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QFrame* sidePanel(const QImage& picture, QLabel** image)
{
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("picturePanel"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("picture"));
    // Fixed to the picture's size so the label neither scales nor stretches it.
    label->setFixedSize(picture.size());
    label->setPixmap(QPixmap::fromImage(picture));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(label);
    *image = label;
    return panel;
}

QWidget* welcomeBody(const QString& intro, const QString& note)
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(wrapped(intro));
    l->addSpacing(10);
    auto* caption = new QLabel(QStringLiteral("NOTE:"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    l->addWidget(caption);
    l->addWidget(wrapped(note));
    return body;
}

QWidget* page(const QString& objectName, const QString& title, QWidget* body, bool stretchBody, bool last,
              QLabel** heading)
{
    auto* w = new QWidget;
    w->setObjectName(objectName);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(8, 4, 4, 4);
    // An empty title leaves out the heading and leaves *heading untouched.
    if (!title.isEmpty()) {
        auto* h = new QLabel(title);
        QFont f(QStringLiteral("Verdana"));
        f.setPixelSize(16);
        f.setBold(true);
        h->setFont(f);
        h->setWordWrap(true);
        l->addWidget(h);
        l->addSpacing(10);
        if (heading)
            *heading = h;
    }
    // A stretching body takes the free height; otherwise the stretch below it pushes the closing
    // line to the bottom.
    l->addWidget(body, stretchBody ? 1 : 0);
    if (!stretchBody)
        l->addStretch(1);
    l->addWidget(new QLabel(last ? QStringLiteral("Click Finish to close the Wizard.")
                                 : QStringLiteral("Click Next to continue...")),
                 0, Qt::AlignLeft | Qt::AlignBottom);
    return w;
}

} // namespace WizardParts
