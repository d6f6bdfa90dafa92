#include "windows/HelpTopics.h"

#include "windows/HelpWindow.h"

#include "platform/Prompts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEngineCore>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* kTitle = HelpWindow::kTitle;

// A new help window opens beside the window that asked, so both can be read.
void placeBeside(QWidget* window, QWidget* owner)
{
    if (!owner || !owner->screen())
        return;
    const QRect frame = owner->window()->frameGeometry();
    const QRect screen = owner->screen()->availableGeometry();
    QRect r(QPoint(frame.right() + 8, frame.top()), window->frameGeometry().size());
    if (r.right() > screen.right())
        r.moveRight(frame.left() - 8);
    if (r.left() < screen.left())
        r.moveRight(screen.right());
    r.moveTop(std::clamp(r.top(), screen.top(), std::max(screen.top(), screen.bottom() - r.height())));
    window->move(r.topLeft());
}

} // namespace

HelpTopics::HelpTopics(const QString& programFolder, IPrompts& prompts, QObject* parent)
    : QObject(parent), prompts_(prompts)
{
    const QString folder = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    helpFile = folder + QLatin1String(kHelpFileName);
}

HelpTopics::~HelpTopics()
{
    // The window reads through the engine; it goes first.
    delete window_.data();
    delete engine_;
}

bool HelpTopics::openHelpFile(QString* whyNot)
{
    if (engine_)
        return true;
    if (!QFileInfo(helpFile).isFile()) {
        *whyNot = QStringLiteral("The help file was not found:\r\n%1\r\n\r\nIt belongs in the folder of the Orvella "
                                 "program. Reinstalling Orvella puts it back.")
                      .arg(helpFile);
        return false;
    }
    // The help engine reads through a collection of its own; it lives in a
    // private temporary folder, so nothing is written beside the program.
    collectionDir_ = std::make_unique<QTemporaryDir>();
    auto engine = std::make_unique<QHelpEngineCore>(collectionDir_->filePath(QStringLiteral("orvbuild.qhc")));
    engine->setReadOnly(false);
    const QString ns = QHelpEngineCore::namespaceName(helpFile);
    if (!collectionDir_->isValid() || !engine->setupData() || ns.isEmpty()
        || !engine->registerDocumentation(helpFile)) {
        *whyNot = QStringLiteral("The help file cannot be read:\r\n%1\r\n\r\n%2").arg(helpFile, engine->error());
        collectionDir_.reset();
        return false;
    }
    namespace_ = ns;
    engine_ = engine.release();
    return true;
}

QString HelpTopics::topicAddress(const QString& topic)
{
    return QStringLiteral("qthelp://") + namespace_ + QStringLiteral("/doc/") + topic;
}

QByteArray HelpTopics::topicData(const QString& topic, QString* whyNot)
{
    if (!openHelpFile(whyNot))
        return QByteArray();
    const QByteArray data = engine_->fileData(QUrl(topicAddress(topic)));
    if (data.isEmpty())
        *whyNot = QStringLiteral("The help topic \"%1\" is not in the help file:\r\n%2").arg(topic, helpFile);
    return data;
}

void HelpTopics::showTopic(const QString& topic, QWidget* owner)
{
    // Whatever happens, the window that asked comes back to the front.
    const auto backToOwner = qScopeGuard([owner] {
        if (owner) {
            owner->raise();
            owner->activateWindow();
        }
    });
    QString whyNot;
    if (topicData(topic, &whyNot).isEmpty()) {
        prompts_.message(owner, QString::fromLatin1(kTitle), whyNot, MsgIcon::Error, MsgButtons::Ok);
        return;
    }
    // One help window, owned by the window that asked last: it stays over
    // that window and can be used while that window is modal.
    if (window_ && window_->parentWidget() != owner) {
        const QRect geometry = window_->geometry();
        window_->setParent(owner, Qt::Window);
        window_->setGeometry(geometry);
    }
    if (!window_) {
        window_ = new HelpWindow(*engine_, owner);
        placeBeside(window_, owner);
    }
    window_->showAddress(topicAddress(topic));
    window_->show();
    window_->raise();
    window_->activateWindow();
}
