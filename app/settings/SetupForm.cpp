/*
 * Runs the settings dialog as a frame around independent pages: the constructor makes one tab per
 * sheet name and lets the registered page build its widgets, the first show loads the pages, and
 * OK stores them. A page object, its tab and its name share one index throughout. Every call into
 * a page is guarded, so one that throws is reported and the others still get their turn. Change
 * flags collect in the dialog through the context the pages receive.
 */
#include "SetupForm.h"
#include "SetupGrids.h"
#include "SecretKeyring.h"

#include "Utils/core/Utils_Msg.h"
#include "controls/Language.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
const QString kSetup = QStringLiteral("Setup");
const QString kActivePageIndex = QStringLiteral("ActivePageIndex");

// A page's failure ends that page's part, never the pass.
template <typename F>
void guardedPageCall(F&& call)
{
    // Only exceptions derived from std::exception are reported here; anything else passes on to
    // the caller.
    try {
        call();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}
}  // namespace

TSetupForm::TSetupForm(const TSetupFormParams& params, QWidget* parent) : QDialog(parent), FParams(params)
{
    // Checked before any page exists, because MainIni() and ViewIni() hand out references from
    // these pointers without a test.
    if (!FParams.MainIni || !FParams.ViewIni)
        throw EZrException(QStringLiteral("Setup: no settings files"));
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Setup Kavro"));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(FPages, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* row = new QHBoxLayout(bottom);
    row->addStretch(1);
    FOK = new QPushButton(QStringLiteral("OK"), bottom);
    FOK->setObjectName(QStringLiteral("OKButton"));
    FCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    row->addWidget(FOK);
    row->addWidget(FCancel);
    layout->addWidget(bottom);
    connect(FOK, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });

    const TSetupPageName* names = SetupPageNames();
    for (int i = 0; i < SetupPageCount; ++i) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QLatin1String(names[i].Sheet));
        FPages->addTab(sheet, QLatin1String(names[i].Caption));
        // A sheet without a registered factory keeps its empty tab, so tab numbers still match
        // SetupPageNames and the stored page index.
        if (const TSetupPageFactory factory = SetupPageFactory(QLatin1String(names[i].Sheet))) {
            guardedPageCall([&] {
                FPageObjects[i] = factory();
                if (FPageObjects[i])
                    FPageObjects[i]->Create(sheet, *this);
            });
        }
    }
    // The window's place and size come from the view file once it has kept
    // them (the first time Qt places the dialog over its parent); the texts
    // are translated once every page has made its widgets.
    if (FParams.ViewIni->SectionExists(objectName()))
        SaveRestoreForm(this, FParams.ViewIni, srfCreate);
    TranslateComponent(this, LanguageFilePath(), true);
}

TSetupForm::~TSetupForm()
{
    // Done in the destructor's body, while the child widgets still exist.
    SaveRestoreForm(this, FParams.ViewIni, srfDestroy);
}

void TSetupForm::SetActivePage(const QString& sheetName)
{
    const int index = SetupPageIndex(sheetName);
    if (index >= 0) {
        // FormShow would otherwise replace this choice with the stored page. The same flag keeps
        // done() from writing the index, so the user's own last page survives. An unknown sheet
        // name changes nothing.
        RestoreSaveActivePage = false;
        FPages->setCurrentIndex(index);
    }
}

TSetupPage* TSetupForm::Page(const QString& sheetName) const
{
    const int index = SetupPageIndex(sheetName);
    return index >= 0 ? FPageObjects[index].get() : nullptr;
}

void TSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for instance after being hidden; loading again would
    // overwrite what the user has typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TSetupForm::FormShow()
{
    FFlags = 0;
    if (RestoreSaveActivePage) {
        const int index = FParams.MainIni->ReadInteger(kSetup, kActivePageIndex, 0);
        // An index outside the tabs, such as -1 or SetupPageCount, opens the first page.
        FPages->setCurrentIndex(index >= 0 && index < SetupPageCount ? index : 0);
    }
    for (auto& page : FPageObjects)
        if (page)
            guardedPageCall([&] { page->Load(*this); });
    // The handlers that act at once only now, so that loading triggers none.
    for (auto& page : FPageObjects)
        if (page)
            guardedPageCall([&] { page->AttachImmediate(*this); });
}

void TSetupForm::OKButtonClick()
{
    // OK called from code before any show: the pages are loaded first, so Store does not write
    // widgets that were never filled.
    if (!FShown)
        FormShow();
    // Steps are the outer loop: every page finishes step 0 before any page starts step 1, so a
    // later step can rely on what other pages stored earlier.
    for (int s = 0; s < SetupStoreStepCount; ++s)
        for (auto& page : FPageObjects)
            if (page)
                guardedPageCall([&] { page->Store(static_cast<TSetupStoreStep>(s), *this); });
    for (auto& page : FPageObjects)
        if (page)
            guardedPageCall([&] { page->PostEdits(*this); });
    // Every protected key of the pass is written: the secrets go out once.
    FlushSecrets();
    FStored = true;
    accept();
}

void TSetupForm::CancelButtonClick()
{
    reject();
}

void TSetupForm::done(int result)
{
    // accept() and reject() both end here, so Escape counts as Cancel too. Pages hear of it before
    // QDialog closes the dialog.
    if (result != QDialog::Accepted)
        for (auto& page : FPageObjects)
            if (page)
                guardedPageCall([&] { page->Cancelled(*this); });
    if (RestoreSaveActivePage)
        FParams.MainIni->WriteInteger(kSetup, kActivePageIndex, FPages->currentIndex());
    QDialog::done(result);
}

void TSetupForm::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Delete deletes one row of the focused table grid; the key stops
    // here, so one confirmed press removes exactly one row.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        // The key is consumed even when no grid has the focus.
        if (TSetupGridView* grid = FocusedSetupGrid(this))
            grid->DeleteCurrentRow();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
