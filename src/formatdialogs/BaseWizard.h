#pragma once

#include <QDialog>
#include <QTimer>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TDialogs;
class TGradientPanel;

// The frame of a page-by-page dialog: a title panel, a stack of pages of which one shows at a time,
// and the commands Cancel, Back, Next and Finish. A derived dialog adds its pages between the
// welcome page and the finish page and overrides the virtual operations to validate pages, apply
// its texts and do its work on Finish. Its constructor ends with CreateWizard().
//
// Next and Back skip disabled pages. The commands' states are worked out again whenever the event
// loop gets to it after the page changed or ScheduleUpdateActions() was called (derived dialogs
// call it when a control a rule reads changes). Closing with Cancel, Escape or the close box from
// any page but the first asks first; Finish closes without a question.
class TBaseWizard : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 499;
    static constexpr int ClientHeight = 363;

    explicit TBaseWizard(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TBaseWizard() override;

    int CurrentPage() const;
    int PageCount() const;
    QWidget* Page(int index) const;
    bool IsPageEnabled(int index) const;

    QAction* CancelAction() const { return m_actCancel; }
    QAction* BackAction() const { return m_actBack; }
    QAction* NextAction() const { return m_actNext; }
    QAction* FinishAction() const { return m_actFinish; }

    // Works the commands' states out now.
    void UpdateActions();

    // The close confirmation; the window closes only on Yes.
    void reject() override;

signals:
    // A page became the current one.
    void PageShown(int index);

protected:
    // Calls InitWizard and SetupPages, then ApplyTexts.
    void CreateWizard();

    // Called first by CreateWizard: derived dialogs build their pages here.
    virtual void InitWizard() {}
    // The caption becomes the application's title, the finish page goes last, the first page shows.
    virtual void SetupPages();
    virtual void DoCancel() {}
    // Called by Finish; the window closes with OK only when it returns true.
    virtual bool DoFinish() { return true; }
    virtual bool IsFinishPage(int index) const;
    virtual bool CanGoNext(int index) const;
    virtual bool CanGoBack(int index) const;
    virtual void ApplyTexts();

    // The commands. A derived dialog may replace Next, calling this one to move.
    virtual void Next();
    void Back();
    void Cancel();
    void Finish();

    // Adds a page before the finish page; its index.
    int AddPage(QWidget* page);
    void SetPageEnabled(QWidget* page, bool enabled);
    void ShowPage(int index);
    void ScheduleUpdateActions();

    TDialogs& Dialogs() const { return m_dialogs; }

    void keyPressEvent(QKeyEvent* event) override;

    TGradientPanel* m_pnlTop = nullptr;
    QLabel* m_image1 = nullptr;
    QLabel* m_lbWizardName = nullptr;
    QLabel* m_lWizardDescText = nullptr;
    QStackedWidget* m_pcPages = nullptr;
    QWidget* m_tsWelcome = nullptr;
    QLabel* m_lWelcomeTitle = nullptr;
    QLabel* m_lWelcome = nullptr;
    QWidget* m_tsFinish = nullptr;
    QLabel* m_lDone = nullptr;
    QLabel* m_lFinishText = nullptr;
    QTreeWidget* m_tlOptions = nullptr;
    QPushButton* m_bCancel = nullptr;
    QPushButton* m_bBack = nullptr;
    QPushButton* m_bNext = nullptr;
    QPushButton* m_bFinish = nullptr;

private:
    void BuildFrame();

    TDialogs& m_dialogs;
    QAction* m_actCancel = nullptr;
    QAction* m_actBack = nullptr;
    QAction* m_actNext = nullptr;
    QAction* m_actFinish = nullptr;
    QTimer m_updateTimer;
};
