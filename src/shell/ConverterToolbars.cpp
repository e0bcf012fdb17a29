/*
 * Builds the fixed widgets of the converter window: the top toolbar, the main panel with the job
 * list and its side toolbar, an empty place for the output panel, and the two context menus.
 * Nothing here handles a command itself; buttons and menu entries share the QAction objects passed
 * in, so the enabled state set on an action reaches them together. The actions must therefore
 * exist first. TConverterFrame creates them, then calls for the layout, fills the empty place and
 * builds the menus. The Qt parents own what is created here, and the returned pointers only refer
 * to it.
 */
#include "ConverterToolbars.h"

#include "shell/ButtonPictures.h"
#include "shell/ConverterActions.h"

#include "widgets/FocusGuard.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>

namespace {

constexpr int MainPictureSide = 32;
constexpr int ListPictureSide = 20;

// Leaves the link between button and action to SetAction, where ListButton wires it by hand to
// keep the caption out.
TPictureButton* MainButton(QWidget* parent, QAction* action, TButtonPicture picture) {
    auto* button = new TPictureButton(parent);
    // The first three characters of the action's object name are replaced: a name such as "xyzAdd"
    // gives "IBtnAdd". A name of three characters or fewer leaves just "IBtn", so such buttons
    // could not be told apart by name.
    button->setObjectName(QStringLiteral("IBtn") + action->objectName().mid(3));
    button->SetPictures(ButtonPicture(picture, MainPictureSide));
    button->SetAction(action);
    return button;
}

// A list toolbar button shows its picture and hint only: it follows the action's enabled state
// and tip but not its caption.
TPictureButton* ListButton(QWidget* parent, QAction* action, TButtonPicture picture) {
    auto* button = new TPictureButton(parent);
    button->setObjectName(QStringLiteral("IBtn") + action->objectName().mid(3));
    button->SetPictures(ButtonPicture(picture, ListPictureSide));
    // Captures both pointers by value, because the connection below runs it long after this
    // function has returned.
    const auto sync = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setToolTip(ActionToolTip(*action));
    };
    // With the button as context object, the connection ends when the button is destroyed, so a
    // later change of the action cannot reach a dead button.
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    // The changed signal tells only of later changes; without this first call the button would
    // start enabled and without a hint, whatever the action's state.
    sync();
    return button;
}

} // namespace

// The frame must have no layout yet, since a widget takes only one. The job list is moved from its
// present parent into the main panel.
TConverterLayout BuildConverterLayout(QWidget* frame, const TConverterActions& actions,
                                      QWidget* jobList) {
    const QColor start(ConverterColors::GradientStart);
    const QColor end(ConverterColors::GradientEnd);
    TConverterLayout parts;

    parts.TopToolbar = new TGradientPanel(frame);
    parts.TopToolbar->setObjectName(QStringLiteral("pnlTopGrad"));
    // The main panel and the list toolbar get the same two colours in the opposite order.
    parts.TopToolbar->SetColors(end, start);
    auto* top = new QHBoxLayout(parts.TopToolbar);
    top->setContentsMargins(4, 2, 4, 2);
    top->setSpacing(2);
    top->addWidget(MainButton(parts.TopToolbar, actions.Add, TButtonPicture::Add));
    top->addWidget(MainButton(parts.TopToolbar, actions.Remove, TButtonPicture::Remove));
    // Kept in the result, unlike the other buttons, so that the caller can reach this one
    // directly.
    parts.ConvertButton = MainButton(parts.TopToolbar, actions.ConvertAll, TButtonPicture::Convert);
    top->addWidget(parts.ConvertButton);
    top->addWidget(MainButton(parts.TopToolbar, actions.TerminateAll, TButtonPicture::Terminate));
    top->addWidget(MainButton(parts.TopToolbar, actions.PauseOrResumeAll, TButtonPicture::Pause));
    top->addStretch(1);
    top->addWidget(MainButton(parts.TopToolbar, actions.Options, TButtonPicture::Options));
    top->addWidget(MainButton(parts.TopToolbar, actions.Help, TButtonPicture::Help));
    top->addWidget(MainButton(parts.TopToolbar, actions.About, TButtonPicture::About));
    top->addWidget(MainButton(parts.TopToolbar, actions.Exit, TButtonPicture::Exit));

    parts.MainPanel = new TGradientPanel(frame);
    parts.MainPanel->setObjectName(QStringLiteral("pnlMain"));
    parts.MainPanel->SetColors(start, end);
    auto* main = new QVBoxLayout(parts.MainPanel);
    main->setContentsMargins(4, 4, 4, 4);
    main->setSpacing(4);

    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(2);
    jobList->setParent(parts.MainPanel);
    // The stretch of 1 gives spare width to the list; the toolbar beside it keeps its own width.
    listRow->addWidget(jobList, 1);
    parts.ListToolbar = new TGradientPanel(parts.MainPanel);
    parts.ListToolbar->setObjectName(QStringLiteral("pnlListToolbar"));
    parts.ListToolbar->SetColors(start, end);
    auto* side = new QVBoxLayout(parts.ListToolbar);
    side->setContentsMargins(1, 0, 1, 0);
    side->setSpacing(2);
    side->addWidget(ListButton(parts.ListToolbar, actions.MoveUp, TButtonPicture::MoveUp));
    side->addWidget(ListButton(parts.ListToolbar, actions.MoveDown, TButtonPicture::MoveDown));
    side->addSpacing(6);
    side->addWidget(
        ListButton(parts.ListToolbar, actions.LoadFromBatch, TButtonPicture::LoadBatch));
    side->addWidget(ListButton(parts.ListToolbar, actions.SaveToBatch, TButtonPicture::SaveBatch));
    side->addSpacing(6);
    side->addWidget(ListButton(parts.ListToolbar, actions.Clear, TButtonPicture::Clear));
    side->addStretch(1);
    listRow->addWidget(parts.ListToolbar);
    main->addLayout(listRow, 1);

    // Left without a layout on purpose: the caller installs one and puts the output format panel
    // in it. Added without stretch, it leaves spare height to the list row.
    parts.OutputPanelPlace = new QWidget(parts.MainPanel);
    parts.OutputPanelPlace->setObjectName(QStringLiteral("pnlOutputFormat"));
    main->addWidget(parts.OutputPanelPlace);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(parts.TopToolbar);
    layout->addWidget(parts.MainPanel, 1);
    // A run disables the output format panel: the keyboard goes to the job list then.
    new TFocusGuard(frame, jobList);
    return parts;
}

QMenu* BuildJobListMenu(QWidget* parent, const TConverterActions& actions) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pmFiles"));
    menu->addAction(actions.Add);
    menu->addAction(actions.Remove);
    menu->addSeparator();
    menu->addAction(actions.Reset);
    menu->addAction(actions.Pause);
    menu->addAction(actions.Resume);
    menu->addAction(actions.Terminate);
    // Owned by the menu, because QAction::setMenu does not take ownership of a submenu.
    auto* priority = new QMenu(menu);
    priority->setObjectName(QStringLiteral("pmPriority"));
    for (QAction* level : actions.PriorityActions()) {
        priority->addAction(level);
    }
    // An action holds one submenu at a time, so building this menu again from the same actions
    // would point SetPriority and WhenDone at the newer submenus.
    actions.SetPriority->setMenu(priority);
    menu->addAction(actions.SetPriority);
    menu->addSeparator();
    menu->addAction(actions.SelectAll);
    menu->addAction(actions.ClearSelection);
    menu->addSeparator();
    menu->addAction(actions.CustomizeColumns);
    menu->addSeparator();
    menu->addAction(actions.PlayVideo);
    menu->addAction(actions.OpenOutputFolder);
    menu->addAction(actions.ShowLog);
    menu->addSeparator();
    auto* whenDone = new QMenu(menu);
    whenDone->setObjectName(QStringLiteral("pmWhenDone"));
    for (QAction* choice : actions.WhenDoneActions()) {
        whenDone->addAction(choice);
    }
    actions.WhenDone->setMenu(whenDone);
    menu->addAction(actions.WhenDone);
    return menu;
}

// Keeps no state of its own, so the frame updates the actions just before it pops this menu up.
QMenu* BuildFormatListMenu(QWidget* parent, const TConverterActions& actions) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pmFormats"));
    menu->addAction(actions.ResetFormatToDefault);
    menu->addSeparator();
    menu->addAction(actions.RemoveFormat);
    menu->addAction(actions.ConfigureFormats);
    menu->addSeparator();
    menu->addAction(actions.AddNewFormat);
    menu->addAction(actions.AddNewProfile);
    return menu;
}
