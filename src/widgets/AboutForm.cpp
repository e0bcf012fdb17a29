/*
 * Builds a small about window from a product record and opens its two links through a replaceable
 * opener. The constructor creates the widgets once, leaving blank whatever depends on the
 * language, and then calls ApplyTexts, which can run again after another language is loaded. A
 * click on a link travels through OpenHomepage or OpenSupport to OpenLink, which checks the
 * address before the opener sees it. The same check, IsWebLink, decides whether a link's label is
 * visible at all.
 */
#include "AboutForm.h"

#include "GradientPanel.h"
#include "Pictures.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#ifndef QUORELL_VERSION
// Without a version from the build this is empty, and the window then shows just the architecture
// unless the application has set a version.
#define QUORELL_VERSION ""
#endif

namespace {

constexpr int IconSide = 64;
constexpr int MinimumWidth = 380;

// The link in the label's own link colour: rich text would otherwise take the application's,
// which need not be readable on the window's fixed background.
QString LinkHtml(const QString& text, const QLabel& label) {
    return QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>")
        .arg(label.palette().color(QPalette::Link).name(), text.toHtmlEscaped());
}

} // namespace

// The record is copied, so the window does not depend on the caller's object staying alive. The
// opener is set to the desktop's here, and SetLinkOpener can replace it before any click.
TAboutForm::TAboutForm(const TOEMInfo& info, QWidget* parent)
    : QDialog(parent), m_info(info),
      m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("TAboutForm"));
    setWindowIcon(Pictures::ApplicationIcon());

    auto* outer = new QVBoxLayout(this);
    // Without margins here the gradient panel reaches the window's edges; the visible spacing
    // comes from the panel's own inner layout.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new TGradientPanel(this);
    panel->setObjectName(QStringLiteral("pnlTopGrad"));
    outer->addWidget(panel);

    auto* icon = new QLabel(panel);
    icon->setPixmap(Pictures::ApplicationIcon().pixmap(IconSide, IconSide));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_productLabel = new QLabel(m_info.Product, panel);
    QFont productFont = m_productLabel->font();
    productFont.setBold(true);
    // Scales the inherited size rather than setting a fixed one, so a 9 point font gives a 13.5
    // point product name.
    productFont.setPointSizeF(productFont.pointSizeF() * 1.5);
    m_productLabel->setFont(productFont);
    m_versionLabel = new QLabel(panel);
    m_companyLabel = new QLabel(m_info.Company, panel);

    // Makes a link label without text; ApplyTexts supplies that. As the link itself holds no
    // address, the tooltip is where the user can see it. An address that is not a web address,
    // such as an empty one, hides the label. The label does not open links by itself, so a click
    // arrives as linkActivated.
    const auto makeLink = [panel](const QString& address) {
        auto* label = new QLabel(panel);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        label->setToolTip(address);
        label->setVisible(IsWebLink(address));
        return label;
    };
    m_homepage = makeLink(m_info.HomepageLink);
    m_homepage->setObjectName(QStringLiteral("lblHomepage"));
    m_support = makeLink(m_info.SupportLink);
    m_support->setObjectName(QStringLiteral("lblSupport"));
    connect(m_homepage, &QLabel::linkActivated, this, [this] { OpenHomepage(); });
    connect(m_support, &QLabel::linkActivated, this, [this] { OpenSupport(); });

    m_ok = new QPushButton(panel);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(75);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_productLabel);
    texts->addWidget(m_versionLabel);
    texts->addWidget(m_companyLabel);
    texts->addSpacing(10);
    texts->addWidget(m_homepage);
    texts->addWidget(m_support);
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);

    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(16, 16, 16, 12);
    inner->setSpacing(12);
    inner->addLayout(top, 1);
    inner->addLayout(buttons);

    // Has to come after the link labels, the version label and the button exist, because it writes
    // to them without checking.
    ApplyTexts();
    // Wide enough for the caption in the title bar; the layout fixes the size.
    panel->setMinimumWidth(MinimumWidth);
    // The window follows its layout's size hint, so it grows or shrinks when ApplyTexts brings
    // longer or shorter texts, while the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TAboutForm::ApplyTexts() {
    ApplyTexts(XMLLanguage());
}

void TAboutForm::ApplyTexts(const TXMLLanguage& language) {
    // "About Maker Product", the maker left out where the product's name already says it; the
    // text's second place then stays empty and its blank goes. Ending with the product's name,
    // the caption gets no second one from the platform; the version stands in the window.
    const QString about =
        FormatText(language.Text(QStringLiteral("cSAboutFhQuorell")),
                   {PrefixedName(m_info.ShortCompanyName, m_info.Product), QString()});
    setWindowTitle(about.simplified());
    // Trimming removes the leading blank when there is no version: "1.2" gives "1.2 x64", an empty
    // version gives "x64".
    m_versionLabel->setText((ProgramVersion() + ' ' + ArchitectureName()).trimmed());
    // The link colour is read from the label's palette now and written into the text, so a later
    // palette change shows after the next ApplyTexts.
    m_homepage->setText(LinkHtml(language.Text(QStringLiteral("cSVisitHomePage")), *m_homepage));
    m_support->setText(LinkHtml(language.Text(QStringLiteral("cSTechSupport")), *m_support));
    m_ok->setText(language.Text(QStringLiteral("cSbtnOK")));
}

bool TAboutForm::OpenHomepage() {
    return OpenLink(m_info.HomepageLink);
}

bool TAboutForm::OpenSupport() {
    return OpenLink(m_info.SupportLink);
}

// An empty opener is refused here because calling an empty std::function throws. The address is
// parsed in the same strict mode as in IsWebLink, so the opener gets the URL that was checked.
bool TAboutForm::OpenLink(const QString& address) {
    if (!IsWebLink(address) || !m_opener) {
        return false;
    }
    return m_opener(QUrl(address, QUrl::StrictMode));
}

QString TAboutForm::ProgramVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(QUORELL_VERSION) : version;
}

// Reports the build, not the machine: a 32-bit build running on a 64-bit system still shows "x86".
// Names other than the two mapped here, such as "arm64", pass through unchanged.
QString TAboutForm::ArchitectureName() {
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("x86_64")) {
        return QStringLiteral("x64");
    }
    if (arch == QLatin1String("i386")) {
        return QStringLiteral("x86");
    }
    return arch;
}

bool TAboutForm::IsWebLink(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // A bare host name without a scheme parses as a path and so has no host; it is refused, as are
    // an empty address and a mail address.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
