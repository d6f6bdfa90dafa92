#include "windows/MainActions.h"

#include "windows/Artwork.h"

#include <QActionGroup>

MainActions::MainActions(QObject* parent) : QObject(parent)
{
    using G = Artwork::Glyph;
    for (int i = 0; i < kRecentCount; ++i) {
        recent[i] = make(QStringLiteral("recent%1").arg(i).toLatin1().constData(), QString(), QString());
        recent[i]->setVisible(false);
        recent[i]->setEnabled(false);
    }
    remove = make("remove", QStringLiteral("Remove"), QStringLiteral("Remove Selected Photo"));
    add = make("add", QStringLiteral("Add Photos"), QStringLiteral("Add Photo to Project"));
    compile = make("compile", QStringLiteral("Compile Project to Folder"), QStringLiteral("Compile Project to Folder"));
    setMusic = make("setMusic", QStringLiteral("Set Project Background Sound"),
                    QStringLiteral("Set Project Background Sound"));
    save = make("save", QStringLiteral("Save Project"), QStringLiteral("Save Project"));
    saveAs = make("saveAs", QStringLiteral("Save Project As..."), QStringLiteral("Save Project As"));
    exit = make("exit", QStringLiteral("Exit"), QStringLiteral("Close Program"));
    setBackground =
        make("setBackground", QStringLiteral("Set Background Image"), QStringLiteral("Set Project Background Image"));
    open = make("open", QStringLiteral("Open Project..."), QStringLiteral("Open Existing Project"));
    moveUp = make("moveUp", QStringLiteral("Move Up"), QStringLiteral("Move Selected Photo Up"));
    moveDown = make("moveDown", QStringLiteral("Move Down"), QStringLiteral("Move Selected Photo Down"));
    cdImport =
        make("cdImport", QStringLiteral("Audio CD Import Wizard"), QStringLiteral("Open Audio CD Import Wizard"));
    newProjectWizard =
        make("newProjectWizard", QStringLiteral("New Project Wizard"), QStringLiteral("New Project Wizard"));
    burn = make("burn", QStringLiteral("Burn Project To CD"), QStringLiteral("Burn Project To CD"));
    preview = make("preview", QStringLiteral("Preview Project"), QStringLiteral("Preview Project"));
    exportVideo = make("exportVideo", QStringLiteral("Export Video..."),
                       QStringLiteral("Export the album as a video for phones, TVs and the web"));
    help = make("help", QStringLiteral("Help"), QStringLiteral("Help with Orvella"));
    about = make("about", QStringLiteral("About Orvella"), QString());
    webSite = make("webSite", QStringLiteral("Quillmont Online"), QString());
    photoDelay = make("photoDelay", QStringLiteral("Set Photo Time Delay"), QString());
    insert = make("insert", QStringLiteral("Insert Photos"), QString());
    smallIcons =
        make("smallIcons", QStringLiteral("Small Icons"), QStringLiteral("Show small thumbnails beside the paths"));
    largeIcons =
        make("largeIcons", QStringLiteral("Large Icons"), QStringLiteral("Show large thumbnails above the paths"));
    for (QAction* a : {smallIcons, largeIcons})
        a->setCheckable(true);
    auto* iconSizes = new QActionGroup(this);
    iconSizes->addAction(smallIcons);
    iconSizes->addAction(largeIcons);
    smallIcons->setChecked(true);

    // Tool bar captions where they differ from the menus.
    newProjectWizard->setIconText(QStringLiteral("New Project"));
    open->setIconText(QStringLiteral("Open"));
    save->setIconText(QStringLiteral("Save"));
    setBackground->setIconText(QStringLiteral("Background"));
    setMusic->setIconText(QStringLiteral("Set Sound"));
    cdImport->setIconText(QStringLiteral("CD Import"));
    compile->setIconText(QStringLiteral("Compile"));
    burn->setIconText(QStringLiteral("Burn To CD"));
    preview->setIconText(QStringLiteral("Preview"));

    newProjectWizard->setIcon(Artwork::icon(G::NewProject));
    open->setIcon(Artwork::icon(G::Open));
    save->setIcon(Artwork::icon(G::Save));
    add->setIcon(Artwork::icon(G::AddPhotos));
    setBackground->setIcon(Artwork::icon(G::Background));
    setMusic->setIcon(Artwork::icon(G::Sound));
    cdImport->setIcon(Artwork::icon(G::CdImport));
    compile->setIcon(Artwork::icon(G::Compile));
    burn->setIcon(Artwork::icon(G::Burn));
    preview->setIcon(Artwork::icon(G::Preview));
    help->setIcon(Artwork::icon(G::Help));
    moveUp->setIcon(Artwork::icon(G::MoveUp));
    moveDown->setIcon(Artwork::icon(G::MoveDown));
    remove->setIcon(Artwork::icon(G::Remove));
    photoDelay->setIcon(Artwork::icon(G::Timer));
    insert->setIcon(Artwork::icon(G::Insert));

    // Burning also needs a recordable drive, checked at every showing.
    burn->setEnabled(false);
}

QAction* MainActions::make(const char* objectName, const QString& caption, const QString& hint)
{
    auto* a = new QAction(caption, parent());
    a->setObjectName(QLatin1String(objectName));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setProperty("hint", hint);
    all << a;
    return a;
}
