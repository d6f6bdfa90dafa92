/*
 * Builds the About box: a banner, the title, a selectable version line, an address label that acts
 * as a link, the credits in a read-only text box and an OK button. The version comes from the
 * ORV_VERSION macro, which the build must define. It is split into four 16-bit parts and formatted
 * into one line. A left click on the address label is caught by the dialog's event filter and
 * handed to the open-address callback given at construction.
 */
#include "about.h"

#include "Artwork.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#ifndef ORV_VERSION
#error "ORV_VERSION must be set by the build"
#endif

TfrmAbout::TfrmAbout(const QString& webAddress, std::function<void(const QString&)> openAddress, QWidget* parent)
    : QDialog(parent), webAddress_(webAddress), openAddress_(std::move(openAddress))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QString title = QStringLiteral("Orvella");
    setWindowTitle(QStringLiteral("About ") + title);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(Artwork::banner(400, 60)));
    Image1->setFixedSize(400, 60);

    Label1 = new QLabel(title);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    f.setBold(true);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignHCenter);

    LabVersion = new QLabel;
    LabVersion->setObjectName(QStringLiteral("LabVersion"));
    LabVersion->setAlignment(Qt::AlignHCenter);
    LabVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // A plain label styled as a link: the click goes through the shell
    // service, the same as the main window's web command.
    Label2 = new QLabel(webAddress_.toHtmlEscaped());
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter);
    Label2->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setToolTip(webAddress_);
    // Clicks on the label reach eventFilter below, which opens the address.
    Label2->installEventFilter(this);

    Memo1 = new QPlainTextEdit(CreditsText());
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // With no focus, the credits stay out of the tab order and the default OK button keeps Enter.
    Memo1->setFocusPolicy(Qt::NoFocus);

    Button1 = new QPushButton(QStringLiteral("OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(Image1);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 6, 12, 0);
    inner->addWidget(Label1);
    inner->addWidget(LabVersion);
    inner->addWidget(Label2);
    inner->addSpacing(4);
    inner->addWidget(Memo1, 1);
    inner->addWidget(Button1, 0, Qt::AlignHCenter);
    layout->addLayout(inner, 1);

    resize(400, 283);
    // The box is fixed at 400 wide and at least 283 high, taller if the layout's size hint needs
    // it, so it cannot be resized.
    setFixedSize(size().expandedTo(QSize(400, sizeHint().height())));

    ShowVersion();
    connect(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
}

QString TfrmAbout::CreditsText()
{
    return QStringLiteral(
        "Orvella turns your photos into an album that plays by itself, with a background and music of your "
        "choice.\n\n"
        "Made by Quillmont.\n\n"
        "Built with Qt, SDL, mpg123 and libcdio. Their authors and communities have our thanks; each is "
        "used under its own licence.\n\n"
        "Thank you for using Orvella.");
}

QString TfrmAbout::ProgramVersion()
{
    return QStringLiteral(ORV_VERSION);
}

void TfrmAbout::FileVersion(const QString& version, uint32_t* ms, uint32_t* ls)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    uint16_t n[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        n[i] = parts[i].toUShort(); // 0 when not a 16-bit number
    *ms = (uint32_t(n[0]) << 16) | n[1];
    *ls = (uint32_t(n[2]) << 16) | n[3];
}

QString TfrmAbout::VersionLine(uint32_t ms, uint32_t ls)
{
    // Unsigned 16-bit parts: a build above 32767 stays positive.
    const uint16_t major = uint16_t(ms >> 16), minor = uint16_t(ms & 0xffff);
    const uint16_t release = uint16_t(ls >> 16), build = uint16_t(ls & 0xffff);
    // For halves 65538 and 196612 this gives "Version: 1.2  Release 3  Build (4)".
    return QStringLiteral("Version: ") + QString::number(major) + QLatin1Char('.') + QString::number(minor)
        + QLatin1Char(' ') + QStringLiteral(" Release ") + QString::number(release) + QStringLiteral("  Build (")
        + QString::number(build) + QLatin1Char(')');
}

void TfrmAbout::ShowVersion()
{
    uint32_t ms = 0, ls = 0;
    FileVersion(ProgramVersion(), &ms, &ls);
    LabVersion->setText(VersionLine(ms, ls));
}

void TfrmAbout::Button1Click()
{
    // The box gives no answer, so OK closes it the way Escape would, with Rejected.
    done(QDialog::Rejected);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the address counts. That event is consumed so the label does
    // nothing more with it, and every other event goes to the base filter.
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label2Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::Label2Click()
{
    // Without a callback, the click does nothing.
    if (openAddress_)
        openAddress_(webAddress_);
}
