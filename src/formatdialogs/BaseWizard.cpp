/*
 * Builds the fixed-size frame of a page-by-page dialog and moves between its pages. A button click
 * triggers a QAction, the action runs the matching command method, and Next and Back pick a page
 * and hand it to ShowPage(). The page change then emits PageShown and starts a zero-delay timer,
 * whose UpdateActions() asks the virtual page rules which commands apply; the buttons copy the
 * actions' enabled state. The constructor makes just the welcome and finish pages, so a derived
 * constructor must call CreateWizard() to add its own and set the texts.
 */
#include "formatdialogs/BaseWizard.h"

#include "support/XmlLanguage.h"
#include "widgets/Dialogs.h"
#include "widgets/GradientPanel.h"
#include "widgets/Pictures.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Sizes in pixels. Of the 363 of ClientHeight, the two panels take 42 + 35, which leaves the pages
// 286 less the two separator lines.
constexpr int TopHeight = 42;
constexpr int BottomHeight = 35;
constexpr int ButtonWidth = 75;
constexpr int PictureSide = 24;

QLabel* MakeLabel(QWidget* parent, const char* name, bool bold = false, bool wrap = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->setWordWrap(wrap);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QAction* action) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumWidth(ButtonWidth);
    // The changed signal reports later changes alone, so the state the action has now is copied by
    // hand.
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

QFrame* MakeLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TBaseWizard::TBaseWizard(TDialogs& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("TBaseWizard"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(Pictures::ApplicationIcon());
    setFixedSize(ClientWidth, ClientHeight);
    setModal(true);

    // The actions must exist before BuildFrame(), because MakeButton() reads and connects them.
    // The lambdas call virtual Next() at click time, so a derived override is reached although the
    // connection is made in the base constructor.
    m_actCancel = new QAction(this);
    m_actCancel->setObjectName(QStringLiteral("actCancel"));
    m_actBack = new QAction(this);
    m_actBack->setObjectName(QStringLiteral("actBack"));
    m_actBack->setEnabled(false);
    m_actNext = new QAction(this);
    m_actNext->setObjectName(QStringLiteral("actNext"));
    m_actFinish = new QAction(this);
    m_actFinish->setObjectName(QStringLiteral("actFinish"));
    m_actFinish->setEnabled(false);
    connect(m_actCancel, &QAction::triggered, this, [this] { Cancel(); });
    connect(m_actBack, &QAction::triggered, this, [this] { Back(); });
    connect(m_actNext, &QAction::triggered, this, [this] { Next(); });
    connect(m_actFinish, &QAction::triggered, this, [this] { Finish(); });

    // Single shot with no delay: restarting a pending timer leaves one timeout, so several changes
    // in a row cost one UpdateActions() once control is back in the event loop.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &TBaseWizard::UpdateActions);

    BuildFrame();
}

TBaseWizard::~TBaseWizard() = default;

void TBaseWizard::BuildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pnlTop = new TGradientPanel(this);
    m_pnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_pnlTop->setFixedHeight(TopHeight);
    auto* top = new QHBoxLayout(m_pnlTop);
    top->setContentsMargins(8, 2, 8, 2);
    top->setSpacing(8);
    m_image1 = new QLabel(m_pnlTop);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setFixedSize(PictureSide, PictureSide);
    m_image1->setPixmap(Pictures::ApplicationIcon().pixmap(PictureSide, PictureSide));
    top->addWidget(m_image1);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_lbWizardName = MakeLabel(m_pnlTop, "lbWizardName", true);
    m_lWizardDescText = MakeLabel(m_pnlTop, "lWizardDescText");
    titles->addWidget(m_lbWizardName);
    titles->addWidget(m_lWizardDescText);
    top->addLayout(titles, 1);
    layout->addWidget(m_pnlTop);
    layout->addWidget(MakeLine(this));

    m_pcPages = new QStackedWidget(this);
    m_pcPages->setObjectName(QStringLiteral("pcPages"));
    // Adding the first page below already makes it current and runs this handler, before anything
    // outside can have connected to PageShown. A derived dialog therefore can't count on the
    // signal for the welcome page at start.
    connect(m_pcPages, &QStackedWidget::currentChanged, this, [this](int index) {
        emit PageShown(index);
        ScheduleUpdateActions();
    });
    layout->addWidget(m_pcPages, 1);

    m_tsWelcome = new QWidget(m_pcPages);
    m_tsWelcome->setObjectName(QStringLiteral("tsWelcome"));
    auto* welcome = new QVBoxLayout(m_tsWelcome);
    welcome->setContentsMargins(16, 16, 16, 16);
    welcome->setSpacing(12);
    m_lWelcomeTitle = MakeLabel(m_tsWelcome, "lWelcomeTitle", true, true);
    m_lWelcome = MakeLabel(m_tsWelcome, "lWelcome", false, true);
    welcome->addWidget(m_lWelcomeTitle);
    welcome->addWidget(m_lWelcome);
    welcome->addStretch(1);
    m_pcPages->addWidget(m_tsWelcome);

    m_tsFinish = new QWidget(m_pcPages);
    m_tsFinish->setObjectName(QStringLiteral("tsFinish"));
    auto* finish = new QVBoxLayout(m_tsFinish);
    finish->setContentsMargins(12, 8, 12, 8);
    finish->setSpacing(6);
    m_lDone = MakeLabel(m_tsFinish, "lDone", true);
    m_lFinishText = MakeLabel(m_tsFinish, "lFinishText", false, true);
    // A read-only two-column list: no editing, selection or focus. The first column fits its
    // contents, the second takes the remaining width and wraps, so no horizontal scroll bar is
    // needed.
    m_tlOptions = new QTreeWidget(m_tsFinish);
    m_tlOptions->setObjectName(QStringLiteral("tlOptions"));
    m_tlOptions->setColumnCount(2);
    m_tlOptions->setRootIsDecorated(false);
    m_tlOptions->setSortingEnabled(false);
    m_tlOptions->setWordWrap(true);
    m_tlOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tlOptions->setSelectionMode(QAbstractItemView::NoSelection);
    m_tlOptions->setFocusPolicy(Qt::NoFocus);
    m_tlOptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_tlOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tlOptions->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tlOptions->header()->setStretchLastSection(true);
    QPalette face = m_tlOptions->palette();
    // Painting the list's background in the window colour makes it look like part of the page
    // instead of an input field.
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    m_tlOptions->setPalette(face);
    finish->addWidget(m_lDone);
    finish->addWidget(m_lFinishText);
    finish->addWidget(m_tlOptions, 1);
    m_pcPages->addWidget(m_tsFinish);

    layout->addWidget(MakeLine(this));
    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName(QStringLiteral("pnlBottom"));
    bottomPanel->setFixedHeight(BottomHeight);
    auto* bottom = new QHBoxLayout(bottomPanel);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->setSpacing(6);
    m_bCancel = MakeButton(bottomPanel, "bCancel", m_actCancel);
    // Without auto-default, Cancel and Back don't become the default button when they get the
    // focus, so Enter stays with the one UpdateActions() chose.
    m_bCancel->setAutoDefault(false);
    m_bBack = MakeButton(bottomPanel, "bBack", m_actBack);
    m_bBack->setAutoDefault(false);
    m_bNext = MakeButton(bottomPanel, "bNext", m_actNext);
    m_bFinish = MakeButton(bottomPanel, "bFinish", m_actFinish);
    bottom->addWidget(m_bCancel);
    bottom->addStretch(1);
    bottom->addWidget(m_bBack);
    bottom->addWidget(m_bNext);
    bottom->addSpacing(6);
    bottom->addWidget(m_bFinish);
    layout->addWidget(bottomPanel);
}

// Not called from the base constructor, where the virtual calls would not reach the derived
// overrides. Pages come first so that SetupPages() and ApplyTexts() find them; the direct
// UpdateActions() sets the buttons without waiting for the timer.
void TBaseWizard::CreateWizard() {
    InitWizard();
    SetupPages();
    ApplyTexts();
    UpdateActions();
}

void TBaseWizard::SetupPages() {
    setWindowTitle(QGuiApplication::applicationDisplayName());
    // removeWidget() doesn't delete the page. Adding it again puts it behind pages that
    // InitWizard() appended to the stack directly instead of through AddPage().
    m_pcPages->removeWidget(m_tsFinish);
    m_pcPages->addWidget(m_tsFinish);
    m_pcPages->setCurrentIndex(0);
}

// Sets the button captions and the finish page's heading; the other labels stay empty here. An
// override has to call this one to keep these texts.
void TBaseWizard::ApplyTexts() {
    const TXMLLanguage& language = XMLLanguage();
    m_bCancel->setText(language.Text(QStringLiteral("cSbtnCancel")));
    m_bBack->setText(language.Text(QStringLiteral("cSbtnBack")));
    m_bNext->setText(language.Text(QStringLiteral("cSbtnNext")));
    m_bFinish->setText(language.Text(QStringLiteral("cSbtnFinish")));
    m_lDone->setText(language.Text(QStringLiteral("cSDone")));
}

int TBaseWizard::CurrentPage() const {
    return m_pcPages->currentIndex();
}

int TBaseWizard::PageCount() const {
    return m_pcPages->count();
}

QWidget* TBaseWizard::Page(int index) const {
    return m_pcPages->widget(index);
}

bool TBaseWizard::IsPageEnabled(int index) const {
    const QWidget* page = Page(index);
    // An index outside the stack gives a null page, which counts as disabled.
    return page != nullptr && !page->testAttribute(Qt::WA_Disabled);
}

int TBaseWizard::AddPage(QWidget* page) {
    // Inserting at the finish page's index pushes that page up by one. With welcome at 0 and
    // finish at 1, the first added page gets 1 and finish moves to 2; the next gets 2, so indexes
    // returned earlier stay valid.
    return m_pcPages->insertWidget(m_pcPages->indexOf(m_tsFinish), page);
}

// Disabling the page that is showing doesn't leave it; the state matters when Next() or Back()
// looks for a page to land on.
void TBaseWizard::SetPageEnabled(QWidget* page, bool enabled) {
    page->setEnabled(enabled);
    ScheduleUpdateActions();
}

void TBaseWizard::ShowPage(int index) {
    if (index >= 0 && index < PageCount()) {
        m_pcPages->setCurrentIndex(index);
    }
}

bool TBaseWizard::IsFinishPage(int index) const {
    return index == m_pcPages->indexOf(m_tsFinish);
}

bool TBaseWizard::CanGoNext(int index) const {
    return index < m_pcPages->indexOf(m_tsFinish);
}

bool TBaseWizard::CanGoBack(int index) const {
    return index > 0;
}

void TBaseWizard::ScheduleUpdateActions() {
    m_updateTimer.start();
}

void TBaseWizard::UpdateActions() {
    const int index = CurrentPage();
    m_actFinish->setEnabled(IsFinishPage(index));
    m_actNext->setEnabled(CanGoNext(index));
    m_actBack->setEnabled(CanGoBack(index));
    // Enter presses whichever of Next and Finish applies.
    m_bFinish->setDefault(m_actFinish->isEnabled());
    // Reads the state just set above, so one of the two is the default. Next keeps that role even
    // when its own rule has disabled it.
    m_bNext->setDefault(!m_actFinish->isEnabled());
}

void TBaseWizard::Next() {
    // The rule is asked again because the action's state may lag behind until the timer fires, and
    // a derived class can call this directly.
    if (!CanGoNext(CurrentPage())) {
        return;
    }
    int index = CurrentPage() + 1;
    // Stops at the last page without testing it, so the search ends there even if that page is
    // disabled. With five pages and 2 and 3 disabled, Next from 1 goes to 4.
    while (index < PageCount() - 1 && !IsPageEnabled(index)) {
        ++index;
    }
    ShowPage(index);
}

void TBaseWizard::Back() {
    if (!CanGoBack(CurrentPage())) {
        return;
    }
    int index = CurrentPage() - 1;
    // Page 0 is likewise accepted untested: with 1 disabled, Back from 2 lands on 0.
    while (index > 0 && !IsPageEnabled(index)) {
        --index;
    }
    ShowPage(index);
}

void TBaseWizard::Cancel() {
    // Runs ahead of the question in reject(), so an override must expect that the user may still
    // choose to stay.
    DoCancel();
    reject();
}

void TBaseWizard::Finish() {
    if (!IsFinishPage(CurrentPage())) {
        return;
    }
    // A false result keeps the dialog open on the finish page. accept() doesn't pass through
    // reject(), which is why no confirmation appears.
    if (DoFinish()) {
        accept();
    }
}

// Both Cancel() and the window's close box end up here. On page 0 the condition stops at its first
// half and the dialog closes unasked.
void TBaseWizard::reject() {
    if (CurrentPage() > 0 &&
        !m_dialogs.Ask(this, XMLLanguage().Text(QStringLiteral("cSWizardCloseConfirm")))) {
        return;
    }
    QDialog::reject();
}

void TBaseWizard::keyPressEvent(QKeyEvent* event) {
    // Escape is the Cancel button's.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog would answer Escape with reject() directly; going through the action runs
        // DoCancel() first. Other keys, including Enter for the default button, are left to
        // QDialog.
        m_actCancel->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}
