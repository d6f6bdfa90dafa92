/*
 * Shows pages of the help file in a top-level window with Contents, Back and Forward buttons.
 * HelpBrowser reads qthelp addresses straight from the help engine, so both page text and images
 * come from the help file. It hands links with any other absolute scheme to the desktop.
 * showAddress works out the Contents address from the first topic shown and loads the page. The
 * browser's history signals enable Back and Forward, and each new source sets the window title
 * from the page's own title.
 */
#include "windows/HelpWindow.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHelpEngineCore>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Pages come from the help file; links out of it go to the desktop.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(QHelpEngineCore& engine, QWidget* parent) : QTextBrowser(parent), engine_(engine)
    {
        // Links are followed here; doSetSource sends those that leave the
        // help file to the desktop (the browser's own external handling
        // would send the help file's own links there too).
        setOpenLinks(true);
        setOpenExternalLinks(false);
    }

    // Images are returned as raw bytes for the document to decode, and any other resource from the
    // help file is returned as UTF-8 text. Addresses outside qthelp use QTextBrowser's own lookup.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("qthelp")) {
            const QByteArray data = engine_.fileData(name);
            if (type == QTextDocument::ImageResource)
                return data;
            return QString::fromUtf8(data);
        }
        return QTextBrowser::loadResource(type, name);
    }

    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override
    {
        // Relative links resolve against the current qthelp page, so they stay in the browser
        // along with qthelp links.
        if (name.scheme() == QLatin1String("qthelp") || name.isRelative()) {
            QTextBrowser::doSetSource(name, type);
            return;
        }
        QDesktopServices::openUrl(name);
    }

private:
    QHelpEngineCore& engine_;
};

} // namespace

// Qt::Window makes it a separate window that still belongs to owner, and WA_DeleteOnClose deletes
// it once it is closed.
HelpWindow::HelpWindow(QHelpEngineCore& engine, QWidget* owner) : QWidget(owner, Qt::Window), engine_(engine)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* contents = new QPushButton(QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("contentsButton"));
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("backButton"));
    auto* forward = new QPushButton(QStringLiteral("Forward"));
    forward->setObjectName(QStringLiteral("forwardButton"));
    // Both stay disabled until the browser reports history in that direction.
    back->setEnabled(false);
    forward->setEnabled(false);
    for (QPushButton* b : {contents, back, forward})
        b->setAutoDefault(false);

    browser_ = new HelpBrowser(engine_, this);
    browser_->setObjectName(QStringLiteral("browser"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    resize(640, 560);

    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, [this] {
        if (!home_.isEmpty())
            browser_->setSource(QUrl(home_));
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = pageTitle();
        setWindowTitle(title.isEmpty() ? QString::fromLatin1(kTitle) : QString::fromLatin1(kTitle) + " - " + title);
    });
}

void HelpWindow::showAddress(const QString& address)
{
    if (home_.isEmpty()) {
        // The contents page lies beside every topic.
        QUrl home(address);
        home.setPath(home.path().section(QLatin1Char('/'), 0, -2) + QStringLiteral("/default.html"));
        home_ = home.toString();
    }
    browser_->setSource(QUrl(address));
}

QString HelpWindow::currentAddress() const
{
    return browser_->source().toString();
}

QString HelpWindow::pageTitle() const
{
    return browser_->documentTitle();
}
