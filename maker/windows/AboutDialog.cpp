/*
 * Builds the About box from the program artwork, a version string fixed at build time and the
 * credits text. A click on the address line hands the address to an opener that the caller
 * supplies. The constructor lays out the widgets and then calls showVersion, which passes
 * programVersion through fileVersion and then versionLine. showFolders can be called later to show
 * an extra line, and it regrows the height. The width stays fixed at 400, the same width as the
 * banner.
 */
#include "windows/AboutDialog.h"

#include "windows/Artwork.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

#ifndef ORV_VERSION
#error "ORV_VERSION must be set by the build"
#endif

AboutDialog::AboutDialog(const QString& webAddress, std::function<void(const QString&)> openAddress, QWidget* parent)
    : QDialog(parent), webAddress_(webAddress), openAddress_(std::move(openAddress))
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QString title = QStringLiteral("Orvella");
    setWindowTitle(QStringLiteral("About ") + title);

    banner = new QLabel;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setPixmap(QPixmap::fromImage(Artwork::banner(400, 60)));
    banner->setFixedSize(400, 60);

    titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    f.setBold(true);
    titleLabel->setFont(f);
    titleLabel->setAlignment(Qt::AlignHCenter);

    versionLabel = new QLabel;
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setAlignment(Qt::AlignHCenter);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // A plain label styled as a link: the click goes through the shell
    // service, the same as the main window's web command.
    webAddressLabel = new QLabel(webAddress_.toHtmlEscaped());
    webAddressLabel->setObjectName(QStringLiteral("webAddressLabel"));
    webAddressLabel->setAlignment(Qt::AlignHCenter);
    webAddressLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    webAddressLabel->setCursor(Qt::PointingHandCursor);
    webAddressLabel->setToolTip(webAddress_);
    // This filter catches mouse events on the address label so eventFilter can open the address.
    // The label text was HTML-escaped because QLabel may read it as rich text. The tooltip shows
    // the address raw.
    webAddressLabel->installEventFilter(this);

    foldersLabel = new QLabel;
    foldersLabel->setObjectName(QStringLiteral("foldersLabel"));
    foldersLabel->setAlignment(Qt::AlignHCenter);
    foldersLabel->setWordWrap(true);
    foldersLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    foldersLabel->hide();

    creditsView = new QPlainTextEdit(creditsText());
    creditsView->setObjectName(QStringLiteral("creditsView"));
    creditsView->setReadOnly(true);
    creditsView->setFrameShape(QFrame::NoFrame);
    creditsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport fill and the background in the style sheet are both cleared so the dialog's own
    // background shows through the credits.
    creditsView->viewport()->setAutoFillBackground(false);
    creditsView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    creditsView->setFocusPolicy(Qt::NoFocus);

    okButton = new QPushButton(QStringLiteral("OK"));
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    // The only margin is at the bottom, so the banner meets the top and both sides of the dialog.
    // The inner layout supplies the 12-pixel side margins for everything below the banner.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(banner);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 6, 12, 0);
    inner->addWidget(titleLabel);
    inner->addWidget(versionLabel);
    inner->addWidget(webAddressLabel);
    inner->addWidget(foldersLabel);
    inner->addSpacing(4);
    // Stretch 1 gives the credits all the spare height, so the OK button stays at the bottom.
    inner->addWidget(creditsView, 1);
    inner->addWidget(okButton, 0, Qt::AlignHCenter);
    layout->addLayout(inner, 1);

    resize(400, 283);
    // After resize, size() is 400 by 283. expandedTo keeps each side at least that and raises the
    // height to the layout's hint when the hint is larger. For example, a hint of 300 fixes the
    // box at 400 by 300.
    setFixedSize(size().expandedTo(QSize(400, sizeHint().height())));

    showVersion();
    connect(okButton, &QPushButton::clicked, this, &AboutDialog::confirm);
}

QString AboutDialog::creditsText()
{
    return QStringLiteral(
        "Orvella turns your photos into an album that plays by itself, with a background and music of your "
        "choice.\n\n"
        "Made by Quillmont.\n\n"
        "Built with Qt, SDL, mpg123, libjpeg-turbo, libcdio, FFmpeg and x264. Their authors and communities have "
        "our thanks; each is used under its own licence (see THIRD-PARTY.md).\n\n"
        "Orvella is free software under the GNU General Public License, version 3 or later.\n\n"
        "Thank you for using Orvella.");
}

QString AboutDialog::programVersion()
{
    // QStringLiteral needs a string literal, so ORV_VERSION must expand to one. The #error above
    // stops any build that leaves it undefined.
    return QStringLiteral(ORV_VERSION);
}

void AboutDialog::fileVersion(const QString& version, uint32_t* ms, uint32_t* ls)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    uint16_t n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toUShort(); // 0 when not a 16-bit number
    *ms = (uint32_t(n[0]) << 16) | n[1];
    *ls = (uint32_t(n[2]) << 16) | n[3];
}

QString AboutDialog::versionLine(uint32_t ms, uint32_t ls)
{
    // Unsigned 16-bit parts: a build above 32767 stays positive.
    const uint16_t major = uint16_t(ms >> 16), minor = uint16_t(ms & 0xffff);
    const uint16_t release = uint16_t(ls >> 16), build = uint16_t(ls & 0xffff);
    // Two spaces come before Release: the single space character plus the leading space of "
    // Release ". For ms 65538 and ls 196612 the line reads "Version: 1.2  Release 3  Build (4)".
    return QStringLiteral("Version: ") + QString::number(major) + QLatin1Char('.') + QString::number(minor)
           + QLatin1Char(' ') + QStringLiteral(" Release ") + QString::number(release) + QStringLiteral("  Build (")
           + QString::number(build) + QLatin1Char(')');
}

void AboutDialog::showVersion()
{
    uint32_t ms = 0, ls = 0;
    fileVersion(programVersion(), &ms, &ls);
    versionLabel->setText(versionLine(ms, ls));
}

void AboutDialog::showFolders(const QString& text)
{
    foldersLabel->setText(text);
    foldersLabel->setVisible(!text.isEmpty());
    // The width stays 400 and the height never drops below 283. If a folder text needs 330, the
    // box becomes 400 by 330. An empty text hides the line and shrinks the box back.
    setFixedSize(QSize(400, std::max(283, sizeHint().height())));
}

void AboutDialog::confirm()
{
    // Ends exec() with QDialog::Rejected, which is the same code that Escape or the close box
    // gives.
    done(QDialog::Rejected);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the address label counts. Returning true keeps the event from
    // the label. Every other event goes to the base filter.
    if (watched == webAddressLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openWebAddress();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::openWebAddress()
{
    // When no opener was given, the click does nothing.
    if (openAddress_)
        openAddress_(webAddress_);
}
