/*
 * Shows topics of a compiled Qt help file in a single help window. THelpMod opens the help file on
 * first use through a QHelpEngineCore whose collection lives in a temporary folder, builds qthelp
 * addresses from the file's namespace, and shows a topic only after it has checked that the topic
 * has data. It keeps one THelpWindow and moves it under whichever window asked last. Each window's
 * HelpBrowser reads qthelp pages through the same engine, so the engine must outlive the window,
 * and the destructor deletes them in that order.
 */
#include "hlpMod.h"

#include "Prompts.h"

#include <QDesktopServices>
#include <QScreen>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEngineCore>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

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

    // Help pages and their images come from the engine. Images get the raw bytes and anything else
    // is decoded as UTF-8 text. Other schemes are left to QTextBrowser.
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
        // A relative link resolves against the current qthelp page, so it stays here. Anything
        // else, such as an https link, opens on the desktop and the page shown does not change.
        if (name.scheme() == QLatin1String("qthelp") || name.isRelative()) {
            QTextBrowser::doSetSource(name, type);
            return;
        }
        QDesktopServices::openUrl(name);
    }

private:
    QHelpEngineCore& engine_;
};

const char* kTitle = "Orvella Help";

// A new help window opens beside the window that asked, so both can be read.
void placeBeside(QWidget* window, QWidget* owner)
{
    if (!owner || !owner->screen())
        return;
    const QRect frame = owner->window()->frameGeometry();
    const QRect screen = owner->screen()->availableGeometry();
    // For example, with an owner frame spanning 100 to 899 and a 640-wide help window, the window
    // goes at 907. If that runs past the screen's right edge, it goes left of the owner. If
    // neither side fits, it is pinned to the screen's right edge and overlaps the owner.
    QRect r(QPoint(frame.right() + 8, frame.top()), window->frameGeometry().size());
    if (r.right() > screen.right())
        r.moveRight(frame.left() - 8);
    if (r.left() < screen.left())
        r.moveRight(screen.right());
    // The top is kept so the bottom stays on screen. std::max keeps clamp's low bound from passing
    // its high bound when the window is taller than the screen.
    r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() - r.height())));
    window->move(r.topLeft());
}

} // namespace

// ------------------------------------------------------------ THelpWindow

THelpWindow::THelpWindow(QHelpEngineCore& engine, QWidget* owner)
    : QWidget(owner, Qt::Window), engine_(engine)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QString::fromLatin1(kTitle));
    // Closing the window destroys it, so the next ShowTopic builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* contents = new QPushButton(QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("ButContents"));
    auto* back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("ButBack"));
    auto* forward = new QPushButton(QStringLiteral("Forward"));
    forward->setObjectName(QStringLiteral("ButForward"));
    // These start disabled. The backwardAvailable and forwardAvailable connections below keep them
    // in step with the browser's history.
    back->setEnabled(false);
    forward->setEnabled(false);
    for (QPushButton* b : {contents, back, forward})
        b->setAutoDefault(false);

    browser_ = new HelpBrowser(engine_, this);
    browser_->setObjectName(QStringLiteral("Browser"));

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
    // Contents does nothing until showAddress has set home_.
    connect(contents, &QPushButton::clicked, this, [this] {
        if (!home_.isEmpty())
            browser_->setSource(QUrl(home_));
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    // The title follows the page: the base title alone when the page has none, otherwise the base
    // title, " - ", and the page title.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = pageTitle();
        setWindowTitle(title.isEmpty() ? QString::fromLatin1(kTitle) : QString::fromLatin1(kTitle) + " - " + title);
    });
}

void THelpWindow::showAddress(const QString& address)
{
    if (home_.isEmpty()) {
        // The contents page lies beside every topic.
        QUrl home(address);
        // For example, a path of /doc/sub/topic.html keeps "/doc/sub" and becomes
        // /doc/sub/default.html. Only the first address shown fixes home_.
        home.setPath(home.path().section(QLatin1Char('/'), 0, -2) + QStringLiteral("/default.html"));
        home_ = home.toString();
    }
    browser_->setSource(QUrl(address));
}

QString THelpWindow::currentAddress() const
{
    return browser_->source().toString();
}

QString THelpWindow::pageTitle() const
{
    return browser_->documentTitle();
}

// --------------------------------------------------------------- THelpMod

THelpMod::THelpMod(const QString& programFolder, IPrompts& prompts, QObject* parent)
    : QObject(parent), prompts_(prompts)
{
    // The trailing slash is added only when missing, so both forms of programFolder give the same
    // path.
    const QString folder = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    HelpFile = folder + QLatin1String(kHelpFileName);
}

THelpMod::~THelpMod()
{
    // The window reads through the engine; it goes first.
    delete window_.data();
    delete engine_;
}

// The engine is opened once. After a success it returns true at once; after a failure engine_
// stays null, so the next call tries again. whyNot is written without a null check.
bool THelpMod::openHelpFile(QString* whyNot)
{
    if (engine_)
        return true;
    if (!QFileInfo(HelpFile).isFile()) {
        *whyNot = QStringLiteral("The help file was not found:\r\n%1\r\n\r\nIt belongs in the folder of the Orvella "
                                 "program. Reinstalling Orvella puts it back.")
                      .arg(HelpFile);
        return false;
    }
    // The help engine reads through a collection of its own; it lives in a
    // private temporary folder, so nothing is written beside the program.
    collectionDir_ = std::make_unique<QTemporaryDir>();
    auto engine = std::make_unique<QHelpEngineCore>(collectionDir_->filePath(QStringLiteral("orvbuild.qhc")));
    // The engine must write its new collection file, so read-only is turned off.
    engine->setReadOnly(false);
    const QString ns = QHelpEngineCore::namespaceName(HelpFile);
    // The help file's namespace is part of every topic address, so an empty one counts as a
    // failure just like a failed setup or registration.
    if (!collectionDir_->isValid() || !engine->setupData() || ns.isEmpty() || !engine->registerDocumentation(HelpFile)) {
        *whyNot = QStringLiteral("The help file cannot be read:\r\n%1\r\n\r\n%2").arg(HelpFile, engine->error());
        collectionDir_.reset();
        return false;
    }
    namespace_ = ns;
    // engine_ is a raw pointer from here on and is deleted in the destructor.
    engine_ = engine.release();
    return true;
}

QString THelpMod::TopicAddress(const QString& topic)
{
    return QStringLiteral("qthelp://") + namespace_ + QStringLiteral("/doc/") + topic;
}

QByteArray THelpMod::TopicData(const QString& topic, QString* whyNot)
{
    if (!openHelpFile(whyNot))
        return QByteArray();
    const QByteArray data = engine_->fileData(QUrl(TopicAddress(topic)));
    // Empty data means the topic is absent, and only then is whyNot set.
    if (data.isEmpty())
        *whyNot = QStringLiteral("The help topic \"%1\" is not in the help file:\r\n%2").arg(topic, HelpFile);
    return data;
}

void THelpMod::ShowTopic(const QString& topic, QWidget* owner)
{
    // Whatever happens, the window that asked comes back to the front.
    const auto backToOwner = qScopeGuard([owner] {
        if (owner) {
            owner->raise();
            owner->activateWindow();
        }
    });
    QString whyNot;
    if (TopicData(topic, &whyNot).isEmpty()) {
        prompts_.message(owner, QString::fromLatin1(kTitle), whyNot, MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    // One help window, owned by the window that asked last: it stays over
    // that window and can be used while that window is modal.
    if (window_ && window_->parentWidget() != owner) {
        // Reparenting with setParent hides the window and may move it, so its geometry is saved
        // and restored; show() below makes it visible again.
        const QRect geometry = window_->geometry();
        window_->setParent(owner, Qt::Window);
        window_->setGeometry(geometry);
    }
    if (!window_) {
        window_ = new THelpWindow(*engine_, owner);
        // Only a new window is placed. An existing one stays where the user left it.
        placeBeside(window_, owner);
    }
    window_->showAddress(TopicAddress(topic));
    window_->show();
    window_->raise();
    window_->activateWindow();
}
