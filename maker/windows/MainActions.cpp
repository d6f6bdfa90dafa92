/*
 * Creates the main window's menu and toolbar actions. Each one goes through make, which gives it
 * an object name, caption and tooltip, keeps the hint as a property, adds it to all, and maps it
 * to a MakerCommand that commandOf returns later. The actions are parented to this object's parent
 * rather than to MainActions itself. Check state, toolbar captions and icons are set after all the
 * actions exist.
 */
#include "windows/MainActions.h"

#include "windows/Artwork.h"

#include <QActionGroup>

MainActions::MainActions(QObject* parent) : QObject(parent)
{
    using G = Artwork::Glyph;
    using C = MakerCommand;
    // kRecentCount actions named recent0, recent1 and so on, all mapped to RecentProject, with no
    // caption and starting hidden and disabled.
    for (int i = 0; i < kRecentCount; ++i) {
        // The char pointer points into a temporary QByteArray that lasts until the end of this
        // full expression, which is long enough for make to copy it into the object name.
        recent[i] =
            make(QStringLiteral("recent%1").arg(i).toLatin1().constData(), C::RecentProject, QString(), QString());
        recent[i]->setVisible(false);
        recent[i]->setEnabled(false);
    }
    remove = make("remove", C::RemovePhotos, QStringLiteral("Remove"), QStringLiteral("Remove Selected Photo"));
    add = make("add", C::AddPhotos, QStringLiteral("Add Photos"), QStringLiteral("Add Photo to Project"));
    compile = make("compile", C::Compile, QStringLiteral("Compile Project to Folder"),
                   QStringLiteral("Compile Project to Folder"));
    setMusic = make("setMusic", C::SetMusic, QStringLiteral("Set Project Background Sound"),
                    QStringLiteral("Set Project Background Sound"));
    save = make("save", C::Save, QStringLiteral("Save Project"), QStringLiteral("Save Project"));
    saveAs = make("saveAs", C::SaveAs, QStringLiteral("Save Project As..."), QStringLiteral("Save Project As"));
    exit = make("exit", C::Exit, QStringLiteral("Exit"), QStringLiteral("Close Program"));
    setBackground = make("setBackground", C::SetBackground, QStringLiteral("Set Background Image"),
                         QStringLiteral("Set Project Background Image"));
    open = make("open", C::Open, QStringLiteral("Open Project..."), QStringLiteral("Open Existing Project"));
    moveUp = make("moveUp", C::MoveUp, QStringLiteral("Move Up"), QStringLiteral("Move Selected Photo Up"));
    moveDown = make("moveDown", C::MoveDown, QStringLiteral("Move Down"), QStringLiteral("Move Selected Photo Down"));
    cdImport = make("cdImport", C::CdImport, QStringLiteral("Audio CD Import Wizard"),
                    QStringLiteral("Open Audio CD Import Wizard"));
    newProjectWizard = make("newProjectWizard", C::NewProjectWizard, QStringLiteral("New Project Wizard"),
                            QStringLiteral("New Project Wizard"));
    burn = make("burn", C::Burn, QStringLiteral("Burn Project To CD"), QStringLiteral("Burn Project To CD"));
    preview = make("preview", C::Preview, QStringLiteral("Preview Project"), QStringLiteral("Preview Project"));
    exportVideo = make("exportVideo", C::ExportVideo, QStringLiteral("Export Video..."),
                       QStringLiteral("Export the album as a video for phones, TVs and the web"));
    help = make("help", C::Help, QStringLiteral("Help"), QStringLiteral("Help with Orvella"));
    about = make("about", C::About, QStringLiteral("About Orvella"), QString());
    webSite = make("webSite", C::WebSite, QStringLiteral("Quillmont Online"), QString());
    photoDelay = make("photoDelay", C::PhotoDelay, QStringLiteral("Set Photo Time Delay"), QString());
    insert = make("insert", C::InsertPhotos, QStringLiteral("Insert Photos"), QString());
    smallIcons = make("smallIcons", C::SmallIcons, QStringLiteral("Small Icons"),
                      QStringLiteral("Show small thumbnails beside the paths"));
    largeIcons = make("largeIcons", C::LargeIcons, QStringLiteral("Large Icons"),
                      QStringLiteral("Show large thumbnails above the paths"));
    // Both are checkable and placed in one QActionGroup, which is exclusive by default, so
    // checking one unchecks the other; small icons start checked.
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

QAction* MainActions::make(const char* objectName, MakerCommand command, const QString& caption, const QString& hint)
{
    // The action's owner is parent(), the object MainActions was given, not MainActions itself.
    auto* a = new QAction(caption, parent());
    a->setObjectName(QLatin1String(objectName));
    // An empty hint makes the tooltip fall back to the caption, while the hint property keeps the
    // empty value. For example, photoDelay's tooltip is "Set Photo Time Delay" but its hint is
    // empty.
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setProperty("hint", hint);
    all << a;
    // Keyed by the action pointer; commandOf looks commands up by the same key.
    commands_.insert(a, command);
    return a;
}

MakerCommand MainActions::commandOf(QAction* action) const
{
    // value() returns a default-constructed MakerCommand for an action that was not made here.
    return commands_.value(action);
}
