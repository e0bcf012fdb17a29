#pragma once

#include "catalogue/ProductInfo.h"

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;
class TXMLLanguage;

// The about window: the product and its maker, the program's version and the links to the home
// page and to technical support.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // Opens an address; false when nothing opened it. The default hands it to the desktop's
    // handler.
    using TLinkOpener = std::function<bool(const QUrl& url)>;

    explicit TAboutForm(const TOEMInfo& info, QWidget* parent = nullptr);

    // Caption, link texts and button text from the language (the process-wide one by default).
    void ApplyTexts(const TXMLLanguage& language);
    void ApplyTexts();

    void SetLinkOpener(TLinkOpener opener) { m_opener = std::move(opener); }

    // Opens the home page or the support page; false (nothing opened) when the address is not a
    // web address or the opener opened nothing.
    bool OpenHomepage();
    bool OpenSupport();

    // The program's version: the application's own, else the version it was built as.
    static QString ProgramVersion();
    // The processor architecture the program was built for, as shown after the version ("x64"
    // for x86-64, "x86" for 32-bit x86, otherwise the architecture's own name).
    static QString ArchitectureName();
    // True for an absolute http or https address with a host.
    static bool IsWebLink(const QString& address);

    QLabel* HomepageLabel() const { return m_homepage; }
    QLabel* SupportLabel() const { return m_support; }

private:
    bool OpenLink(const QString& address);

    TOEMInfo m_info;
    TLinkOpener m_opener;
    QLabel* m_productLabel = nullptr;
    QLabel* m_companyLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_homepage = nullptr;
    QLabel* m_support = nullptr;
    QPushButton* m_ok = nullptr;
};
