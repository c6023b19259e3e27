#include "QSOEntryForm.h"
#include "EntryFieldRules.h"
#include "FindDataForCall.h"
#include "app/log/CallStatus.h"
#include "app/log/LogFields.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kSection = QStringLiteral("QSOEntryForm");
constexpr TColor kDefaultEditColor = 0xC0DCC0;
TQSOEntryForm* gQSOEntryForm = nullptr;

QString LogFieldNameOf(int ident) { return ident > 0 ? GetLogFieldName(ident) : QString(); }

int LogFieldIdentOf(const QString& name)
{
    const int i = IndexOfLogField(name);
    return i > 0 ? i : 0;
}

TTrxData* ActiveRadio()
{
    TTrx* trx = Trx();
    return trx ? &trx->Active() : nullptr;
}

// The entries of a section as name and value.
QList<std::pair<QString, QString>> IniEntries(const TZrIniFile& ini, const QString& section)
{
    QStringList lines;
    ini.ReadSection(section, lines);
    QList<std::pair<QString, QString>> entries;
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        entries.append({line.left(eq), line.mid(eq + 1)});
    }
    return entries;
}

bool IniKeyExists(const TZrIniFile& ini, const QString& section, const QString& key)
{
    const auto entries = IniEntries(ini, section);
    return std::any_of(entries.begin(), entries.end(), [&key](const auto& e) { return e.first == key; });
}

// Removes one key of a section (the settings file keeps no other way).
void DeleteIniKey(TZrIniFile& ini, const QString& section, const QString& key)
{
    const auto entries = IniEntries(ini, section);
    ini.EraseSection(section);
    for (const auto& [k, v] : entries)
        if (k != key)
            ini.WriteString(section, k, v);
}

}  // namespace

TQSOEntryHooks& QSOEntryHooks()
{
    static TQSOEntryHooks hooks;
    return hooks;
}

TQSOEntryForm* QSOEntryForm() { return gQSOEntryForm; }

TQSOEntryForm::TQSOEntryForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QSOEntryForm"));
    setWindowTitle(QStringLiteral("QSO Entry"));
    gQSOEntryForm = this;
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    ColorForCountryMenu = AddCheckItem("ColorForCountryMenu", "Color for country", false);
    DropDownCallMenu = AddCheckItem("DropDownCallMenu", "Drop down callsign", false);
    EnterSaveQSOMenu = AddCheckItem("EnterSaveQSOMenu", "Enter - save QSO", false);
    SpaceNextFieldMenu = AddCheckItem("SpaceNextFieldMenu", "Space - go to next field", false);
    ChangeRSTbyUPDOWNkeysMenu = AddCheckItem("ChangeRSTbyUPDOWNkeysMenu", "Change RST by UP/DOWN keys", false);
    NormalModeMenu = AddCheckItem("NormalModeMenu", "Normal mode", true);
    AutoFontHeightMenu = AddCheckItem("AutoFontHeightMenu", "Auto Font Height", false);
    BigCallFieldMenu = AddCheckItem("BigCallFieldMenu", "Increased height of the Call field", true);
    AutoSetCursorEndCallMenu = AddCheckItem("AutoSetCursorEndCallMenu", "Auto set cursor to end of call after edit", false);
    CheckPortableMenu = AddCheckItem("CheckPortableMenu", "Not insert QTH, State etc. for /P, /M, /MM stations", false);
    CountryInfoMenu = AddCheckItem("CountryInfoMenu", "Show country info", true);
    AzDistLatLonInfoMenu = AddCheckItem("AzDistLatLonInfoMenu", "Show Azimuth/Distance info", true);
    WAZITUSunSetInfoMenu = AddCheckItem("WAZITUSunSetInfoMenu", "Show WAZ/ITU/Sun info", true);
    ShadowFieldsMenu = AddCheckItem("ShadowFieldsMenu", "Shadow not active fields", false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto* infoLayout = new QVBoxLayout(FInfoPanel);
    infoLayout->setContentsMargins(2, 1, 2, 1);
    infoLayout->setSpacing(0);
    const auto label = [this](QWidget* parentWidget, const char* name) {
        auto* l = new QLabel(parentWidget);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    CountryInfoLabel = label(FInfoPanel, "CountryInfoLabel");
    AzimuthInfoLabel = label(FInfoPanel, "AzimuthInfoLabel");
    ZoneSunInfoLabel = label(FInfoPanel, "ZoneSunInfoLabel");
    infoLayout->addWidget(CountryInfoLabel);
    infoLayout->addWidget(AzimuthInfoLabel);
    infoLayout->addWidget(ZoneSunInfoLabel);
    layout->addWidget(FInfoPanel);

    FFramesPanel = new QWidget(this);
    FFramesPanel->setObjectName(QStringLiteral("FramesPanel"));
    FFramesPanel->setMinimumHeight(120);
    layout->addWidget(FFramesPanel, 1);
    FCallLabelPanel = new QWidget(FFramesPanel);
    FCallLabelPanel->setObjectName(QStringLiteral("CallLabelPanel"));
    CallLabel = label(FCallLabelPanel, "CallLabel");
    CallLabel->setText(QStringLiteral("Call"));
    CallLabel->setProperty("Tag", 1000);
    NextCallLabel = label(FCallLabelPanel, "NextCallLabel");
    NextCallLabel->setText(QStringLiteral("Next Call"));
    NextCallLabel->setProperty("Tag", 1000);
    CallCaptionLabel = label(FCallLabelPanel, "CallCaptionLabel");
    CallCaptionLabel->hide();
    CallsListBox = new QListWidget(FFramesPanel);
    CallsListBox->setObjectName(QStringLiteral("CallsListBox"));
    CallsListBox->hide();
    CallsListBox->installEventFilter(this);
    connect(CallsListBox, &QListWidget::itemClicked, this, [this] { TakeFromCallsList(); });

    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    const int widths[3] = {120, 110, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = label(statusBar, "StatusPanel");
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel") + QString::number(i));
        StatusPanels[i]->setMinimumWidth(widths[i]);
        statusLayout->addWidget(StatusPanels[i]);
    }
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[0]->setStyleSheet(QStringLiteral("background-color: #00FF00"));
    layout->addWidget(statusBar);

    SearchInLocalBaseTimer = new QTimer(this);
    SearchInLocalBaseTimer->setObjectName(QStringLiteral("SearchInLocalBaseTimer"));
    SearchInLocalBaseTimer->setInterval(100);
    if (TZrIniFile* ini = ViewIni())
        SearchInLocalBaseTimer->setInterval(
            std::clamp(ini->ReadInteger(kSection, QStringLiteral("SearchInLocalBaseTimeout"), 100), 100, 3000));
    connect(SearchInLocalBaseTimer, &QTimer::timeout, this, [this] { SearchInLocalBaseTimerTimer(); });

    const int stored = ViewIni() ? ViewIni()->ReadInteger(kSection, QStringLiteral("LineEditCount"), 10) : 10;
    BuildLines(ClampLineEditCount(stored));
    SetFindDataForCallApplier(1, [](const TFindDataForCallDataClass& data) {
        if (TQSOEntryForm* form = QSOEntryForm())
            form->ApplyFindDataForCallResult(data);
    });
    AttachCallChange(true);
}

TQSOEntryForm::~TQSOEntryForm()
{
    AttachCallChange(false);
    SearchInLocalBaseTimer->stop();
    delete QSOEntryDataThread;  // waits for it
    QSOEntryDataThread = nullptr;
    if (TZrIniFile* ini = ViewIni())
        ini->WriteInteger(kSection, QStringLiteral("SearchInLocalBaseTimeout"), SearchInLocalBaseTimer->interval());
    SetFindDataForCallApplier(1, {});
    if (gQSOEntryForm == this)
        gQSOEntryForm = nullptr;
}

TZrIniFile* TQSOEntryForm::ViewIni() const { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

QAction* TQSOEntryForm::AddCheckItem(const QString& name, const QString& caption, bool designDefault)
{
    auto* a = PopupMenu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    const TZrIniFile* ini = ViewIni();
    a->setChecked(ini ? ini->ReadBool(kSection, name + QStringLiteral("_Checked"), designDefault) : designDefault);
    return a;
}

// --- Field lines -------------------------------------------------------------

void TQSOEntryForm::BuildLines(int lineCount)
{
    const bool wasAttached = FCallChangeAttached;
    AttachCallChange(false);
    for (TLineEditFrame* f : FLineEditFrames)
        delete f;
    FLineEditFrames.clear();
    FTabOrderList.clear();
    for (int n = 0; n < lineCount; ++n) {
        auto* frame = new TLineEditFrame(FFramesPanel, n, n == 0 ? qefCallFrame : qefEditFrame, this);
        frame->Dop1Edit->Tags = 2 * n;
        frame->Dop2Edit->Tags = 2 * n + 1;
        FTabOrderList << frame->Dop1Edit << frame->Dop2Edit;
        if (n == 0) {
            CallEdit = frame->Dop1Edit;
            NextCallEdit = frame->Dop2Edit;
            SaveButton = frame->SaveButton;
            CallEdit->Tag = lfCall;
            NextCallEdit->Tag = lfNextCall;
            CallEdit->OnKeyDown = [this](int& key, Qt::KeyboardModifiers m) { CallEditKeyDown(key, m); };
            NextCallEdit->OnKeyDown = [this](int& key, Qt::KeyboardModifiers m) { NextCallEditKeyDown(key, m); };
            CallEdit->OnExit = [this] {
                if (!Focused(CallsListBox))
                    CallsListBox->hide();
            };
            if (QSOEntryHooks().InstallCallSignKeyFilter) {
                QSOEntryHooks().InstallCallSignKeyFilter(CallEdit, 0);
                QSOEntryHooks().InstallCallSignKeyFilter(NextCallEdit, 0);
            }
            connect(SaveButton, &QToolButton::clicked, this, [] {
                if (QSOEntryHooks().SaveQSO)
                    QSOEntryHooks().SaveQSO();
            });
        } else {
            const auto [first, second] = DefaultLineFieldNames(n);
            frame->Dop1Edit->Tag = LogFieldIdentOf(first);
            frame->Dop2Edit->Tag = LogFieldIdentOf(second);
            frame->Dop1Label->setText(first);
            frame->Dop2Label->setText(second);
        }
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit})
            WireEdit(e);
        frame->show();
        FLineEditFrames.push_back(frame);
    }
    std::stable_sort(FTabOrderList.begin(), FTabOrderList.end(), [](auto* a, auto* b) { return a->Tags < b->Tags; });
    for (TEntryEdit* e : FTabOrderList)
        e->SetOverShadowNotActive(ShadowFieldsMenu->isChecked());
    RestoreLines();
    FramesPanelResize();
    if (wasAttached)
        AttachCallChange(true);
}

void TQSOEntryForm::WireEdit(TEntryEdit* edit)
{
    edit->installEventFilter(this);
    edit->OnKeyPress = [this](QChar& key) { KeyPressFilter(key); };
}

void TQSOEntryForm::RestoreLines()
{
    TZrIniFile* ini = ViewIni();
    for (TLineEditFrame* frame : FLineEditFrames) {
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit}) {
            const QString name = e->objectName();
            QColor color = ColorToQColor(kDefaultEditColor);
            if (ini) {
                QFont font = e->Font();
                ini->ReadFont(font, kSection, name, font);
                e->SetFont(font);
                color = ini->ReadColor(kSection, name + QStringLiteral("_Color"), color);
            }
            e->SetColor(color);
            if (e == CallEdit) {
                e->Tags = 0;
                e->TabStop = true;
                FStoredCallColor = color;
                FStoredCallFont = e->Font();
                continue;
            }
            if (ini) {
                e->Tags = ini->ReadInteger(kSection, name + QStringLiteral("_TabOrder"), e->Tags);
                e->TabStop = ini->ReadBool(kSection, name + QStringLiteral("_TabStop"), e->TabStop);
                e->ClearField = ini->ReadInteger(kSection, name + QStringLiteral("_ClearField"), e->ClearField);
                const QString oldKey = name + QStringLiteral("_Tag");
                if (IniKeyExists(*ini, kSection, oldKey)) {
                    e->Tag = OldFieldTagToLogFieldIndex(ini->ReadInteger(kSection, oldKey, 0));
                    DeleteIniKey(*ini, kSection, oldKey);
                } else {
                    e->Tag = ini->ReadInteger(kSection, name + QStringLiteral("_FieldIdent"), e->Tag);
                }
            }
            RestoreValueForEdit(e);
            if (e != NextCallEdit)
                AttachFieldBehaviour(e);
        }
        const bool second = ini ? ini->ReadBool(kSection, frame->Dop2Edit->objectName() + QStringLiteral("_Visible"), true) : true;
        frame->Dop2Edit->setVisible(second);
        if (frame->FrameNumber == 0) {
            NextCallLabel->setVisible(second);
        } else {
            for (QLabel* l : {frame->Dop1Label, frame->Dop2Label})
                if (ini)
                    l->setText(ini->ReadString(kSection, l->objectName() + QStringLiteral("_Caption"), l->text()));
            frame->Dop2Label->setVisible(second);
        }
    }
    std::stable_sort(FTabOrderList.begin(), FTabOrderList.end(), [](auto* a, auto* b) { return a->Tags < b->Tags; });
}

void TQSOEntryForm::SaveLines()
{
    TZrIniFile* ini = ViewIni();
    if (!ini)
        return;
    for (TLineEditFrame* frame : FLineEditFrames) {
        for (TEntryEdit* e : {frame->Dop1Edit, frame->Dop2Edit}) {
            const QString name = e->objectName();
            QFont font = e->Font();
            if (AutoFontHeightMenu->isChecked()) {
                // The chosen size stays; the automatic one is never stored.
                QFont storedFont = font;
                ini->ReadFont(storedFont, kSection, name, font);
                font.setPointSize(storedFont.pointSize());
            }
            ini->WriteFont(kSection, name, font);
            ini->WriteColor(kSection, name + QStringLiteral("_Color"), e == CallEdit ? FStoredCallColor : e->Color());
            ini->WriteInteger(kSection, name + QStringLiteral("_FieldIdent"), e->Tag);
            if (e == CallEdit)
                continue;
            ini->WriteInteger(kSection, name + QStringLiteral("_TabOrder"), e->Tags);
            ini->WriteBool(kSection, name + QStringLiteral("_TabStop"), e->TabStop);
            ini->WriteInteger(kSection, name + QStringLiteral("_ClearField"), e->ClearField);
        }
        ini->WriteBool(kSection, frame->Dop2Edit->objectName() + QStringLiteral("_Visible"), frame->Dop2Edit->Shown());
        if (frame->FrameNumber > 0)
            for (QLabel* l : {frame->Dop1Label, frame->Dop2Label})
                ini->WriteString(kSection, l->objectName() + QStringLiteral("_Caption"), l->text());
    }
}

void TQSOEntryForm::AttachFieldBehaviour(TEntryEdit* e)
{
    e->OnEnter = [e] { e->SelectAll(); };
    e->OnExit = nullptr;
    e->OnKeyDown = nullptr;
    e->OnChange = nullptr;
    e->OnDblClick = [this, e] { FieldLastValue(e); };
    e->SetCharCase(TEditCharCase::ecNormal);
    e->SetMaxLength(0);
    TQSOEntryHooks& h = QSOEntryHooks();
    const auto keyFilter = [&h, e] {
        if (h.InstallCallSignKeyFilter)
            h.InstallCallSignKeyFilter(e, 2);
    };
    const auto upper = [e] { e->SetCharCase(TEditCharCase::ecUpperCase); };
    const auto capitalising = [this, e](const QString& linkField, bool capitalise) {
        e->OnChange = [this, e, linkField, capitalise] {
            const QString text = e->Text();
            if (capitalise && !text.isEmpty()) {
                const QString c = CapitalizeWords(text);
                if (c != text) {
                    const int caret = e->TextPosition();
                    auto handler = std::move(e->OnChange);
                    e->SetText(c);
                    e->SetTextPosition(caret);
                    e->OnChange = std::move(handler);
                }
            }
            if (QSOEntryHooks().SetExtProgQSOField)
                QSOEntryHooks().SetExtProgQSOField(linkField, e->Text());
        };
    };
    const TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
    switch (e->Tag) {
    case lfVia:
    case lfOperator:
    case lfMyState:
        keyFilter();
        upper();
        break;
    case lfName:
        capitalising(QStringLiteral("Name"), true);
        break;
    case lfQTH:
        capitalising(QStringLiteral("QTH"),
                     mainIni ? mainIni->ReadBool(QStringLiteral("Language"), QStringLiteral("QTHUpperLetter"), true) : true);
        break;
    case lfIOTA:
    case lfMyIOTA:
        keyFilter();
        upper();
        e->OnExit = [e] {
            if (!IsValidIOTA(e->Text()))
                MSG(e->Text() + QStringLiteral(" is an invalid IOTA number") + QStringLiteral("\r\n") +
                        QStringLiteral("Valid IOTA number as EU-123"),
                    QStringLiteral("Invalid IOTA"), MB_ICONERROR | MB_TOPMOST);
        };
        break;
    case lfWWLoc:
    case lfMyLocator:
        keyFilter();
        upper();
        if (e->Tag == lfWWLoc)
            e->OnChange = [this, e] {
                InfoLabelsCaption();
                if (QSOEntryHooks().SetExtProgQSOField)
                    QSOEntryHooks().SetExtProgQSOField(QStringLiteral("Locator"), e->Text());
            };
        break;
    case lfState:
        keyFilter();
        upper();
        e->OnDblClick = [this, e] {
            if (QSOEntryHooks().StatePickList) {
                const QString s = QSOEntryHooks().StatePickList(CountryData().MainPref);
                if (!s.isEmpty())
                    e->SetText(s);
            }
        };
        break;
    case lfCounty:
        e->OnDblClick = [this, e] {
            if (QSOEntryHooks().CountyPickList) {
                const QString s = QSOEntryHooks().CountyPickList(CountryData().MainPref, GetTextFromEditForLogField(lfState));
                if (!s.isEmpty())
                    e->SetText(s);
            }
        };
        break;
    case lfContestName:
        e->OnDblClick = [e] {
            if (QSOEntryHooks().ContestPickList) {
                const QString s = QSOEntryHooks().ContestPickList();
                if (!s.isEmpty())
                    e->SetText(s);
            }
        };
        break;
    case lfPropagationMode:
    case lfContestNrSend:
    case lfContestNrReceive:
    case lfWFF:
        upper();
        break;
    case lfRSTR:
    case lfRSTS:
        e->OnEnter = [e] {
            e->SetSelStart(1);
            e->SetSelLength(1);
        };
        e->OnKeyDown = [this, e](int& key, Qt::KeyboardModifiers m) { ReportKey(e, key, m); };
        e->OnChange = [e] {
            if (QSOEntryHooks().SetExtProgQSOField)
                QSOEntryHooks().SetExtProgQSOField(e->Tag == lfRSTR ? QStringLiteral("RSTR") : QStringLiteral("RSTS"), e->Text());
        };
        break;
    default:
        break;
    }
    const QString field = LogFieldNameOf(e->Tag);
    if (!field.isEmpty())
        e->SetMaxLength(GetLogFieldSize(field));
}

void TQSOEntryForm::ReportKey(TEntryEdit* edit, int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier || (key != Qt::Key_Up && key != Qt::Key_Down) ||
        !ChangeRSTbyUPDOWNkeysMenu->isChecked())
        return;
    edit->SetText(ChangeReportByKey(edit->Text(), key == Qt::Key_Up));
    edit->SetTextPosition(int(edit->Text().size()));
    key = 0;
}

TEntryEdit* TQSOEntryForm::FindEditForLogField(int fieldIdent) const
{
    for (TLineEditFrame* f : FLineEditFrames) {
        if (f->Dop1Edit->Tag == fieldIdent)
            return f->Dop1Edit;
        if (f->Dop2Edit->Tag == fieldIdent && f->Dop2Edit->Shown())
            return f->Dop2Edit;
    }
    return nullptr;
}

QString TQSOEntryForm::GetTextFromEditForLogField(int fieldIdent) const
{
    const TEntryEdit* e = FindEditForLogField(fieldIdent);
    return e ? e->Text() : QString();
}

void TQSOEntryForm::SetTextForEditForLogField(int fieldIdent, const QString& text, bool onlyIfEmpty,
                                              bool notUseOnChangeEvent)
{
    TEntryEdit* e = FindEditForLogField(fieldIdent);
    if (!e)
        return;
    std::function<void()> handler;
    if (notUseOnChangeEvent)
        handler = std::exchange(e->OnChange, nullptr);
    if (!onlyIfEmpty || e->Text().isEmpty())
        e->SetText(text);
    const QString field = LogFieldNameOf(fieldIdent);
    if (!field.isEmpty() && LogFieldTable()) {
        TZrFieldDef def{field, GetLogFieldType(field), GetLogFieldSize(field)};
        const QString cut = FitTextToField(def, e->Text());
        if (cut != e->Text())
            e->SetText(cut);
    }
    e->SetTextPosition(int(e->Text().size()));
    if (notUseOnChangeEvent)
        e->OnChange = std::move(handler);
}

void TQSOEntryForm::GetVisibleLogFields(QStringList& fields) const
{
    fields.clear();
    for (TLineEditFrame* f : FLineEditFrames) {
        if (f->FrameNumber == 0)
            continue;
        fields << LogFieldNameOf(f->Dop1Edit->Tag);
        if (f->Dop2Edit->Shown())
            fields << LogFieldNameOf(f->Dop2Edit->Tag);
    }
}

QString TQSOEntryForm::FindFieldNameForEdit(const TEntryEdit* edit) const { return edit ? LogFieldNameOf(edit->Tag) : QString(); }

void TQSOEntryForm::RestoreValueForEdit(TEntryEdit* edit)
{
    const TMyData& d = MyData();
    QString value;
    switch (edit->Tag) {
    case lfUser1: value = d.GetUser1(); break;
    case lfUser2: value = d.GetUser2(); break;
    case lfUser3: value = d.GetUser3(); break;
    case lfOperator: value = d.GetOperator(); break;
    case lfMyState: value = d.GetState(); break;
    case lfMyCounty: value = d.GetCounty(); break;
    case lfMyIOTA: value = d.GetIOTA(); break;
    case lfMyLocator: value = d.GetLocator(); break;
    case lfMyWFF: value = d.GetWFF(); break;
    case lfMyRIG: value = d.GetTrcvr(); break;
    case lfMyPower: value = d.GetPower(); break;
    case lfMyAnt: value = d.GetAntenna(); break;
    default: break;
    }
    edit->SetText(value);
}

QStringList TQSOEntryForm::DuplicateBindingWarnings() const
{
    QStringList names;
    GetVisibleLogFields(names);
    return DuplicateFieldWarnings(names);
}

void TQSOEntryForm::FieldLastValue(TEntryEdit* edit)
{
    const QString call = CallEdit->Text();
    const QString field = FindFieldNameForEdit(edit);
    const QString log = StationHooks().CurrentLogName ? StationHooks().CurrentLogName() : QString();
    const QString file = StationHooks().LogDatabaseFileName ? StationHooks().LogDatabaseFileName() : QString();
    if (call.isEmpty() || field.isEmpty() || log.isEmpty() || file.isEmpty())
        return;
    try {
        TZrConnection c;
        c.Open(file);
        const QString value = ::FieldLastValue(c, log, field, call);
        if (!value.isEmpty())
            edit->SetText(value);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

void TQSOEntryForm::SelectNextField(bool forward)
{
    std::vector<TNavEntry> nav;
    int current = -1;
    for (int i = 0; i < FTabOrderList.size(); ++i) {
        TEntryEdit* e = FTabOrderList[i];
        nav.push_back({e->Shown() && e->parentWidget()->isVisibleTo(this), e->TabStop});
        if (Focused(e))
            current = i;
    }
    const int next = NextNavIndex(nav, current, forward);
    if (next >= 0)
        FTabOrderList[next]->setFocus(Qt::TabFocusReason);
}

void TQSOEntryForm::FramesPanelResize()
{
    if (FLineEditFrames.empty())
        return;
    const int lines = int(FLineEditFrames.size());
    const TFieldLinesGeometry g =
        FieldLinesGeometry(FFramesPanel->height(), lines, AutoFontHeightMenu->isChecked(), BigCallFieldMenu->isChecked(),
                           CallLabel->sizeHint().height(), std::max(logicalDpiY(), 1));
    int label1 = 0, label2 = 0;
    for (TLineEditFrame* f : FLineEditFrames)
        if (f->FrameNumber > 0) {
            label1 = std::max(label1, f->Dop1Label->sizeHint().width());
            label2 = std::max(label2, f->Dop2Label->sizeHint().width());
        }
    FCallLabelPanel->setGeometry(0, 0, FFramesPanel->width(), g.LabelPanelHeight);
    int top = g.LabelPanelHeight;
    for (TLineEditFrame* f : FLineEditFrames) {
        f->Label1Width = label1;
        f->Label2Width = label2;
        const int h = f->FrameNumber == 0 ? g.CallLineHeight : g.LineHeight;
        f->setGeometry(0, top, FFramesPanel->width(), h);
        f->DoResize();
        top += h;
    }
    CallLabel->move(CallEdit->x(), 1);
    CallLabel->adjustSize();
    CallCaptionLabel->move(CallLabel->geometry().right() + 3, 1);
    NextCallLabel->move(NextCallEdit->x(), 1);
    NextCallLabel->adjustSize();
    const QRect line0 = FLineEditFrames[0]->geometry();
    CallsListBox->setGeometry(CallEdit->x(), line0.bottom() + 1, CallEdit->width(),
                              std::max(20, FFramesPanel->height() - 3 - line0.bottom() - 1));
}

void TQSOEntryForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FramesPanelResize();
}

void TQSOEntryForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    for (const QString& w : DuplicateBindingWarnings())
        MSG(w, QStringLiteral("Warning!"), MB_ICONERROR | MB_TOPMOST);
    FramesPanelResize();
    InfoLabelsCaption();
}

// --- Call typing ----------------------------------------------------------------

void TQSOEntryForm::AttachCallChange(bool on)
{
    FCallChangeAttached = on;
    if (!CallEdit)
        return;
    if (on)
        CallEdit->OnChange = [this] { CallEditChange(CallEdit); };
    else
        CallEdit->OnChange = nullptr;
}

void TQSOEntryForm::SetAutoInsertData(bool value)
{
    if (value == FAutoInsertData)
        return;
    FAutoInsertData = value;
    QFont f = CallLabel->font();
    f.setUnderline(!value);
    CallLabel->setFont(f);
}

bool TQSOEntryForm::IsPortableCall() const
{
    return CheckPortableMenu->isChecked() && IsPortableOrMobileCall(CallEdit->Text());
}

bool TQSOEntryForm::Focused(const QWidget* widget) const { return widget && focusWidget() == widget; }

void TQSOEntryForm::FocusEdit(TEntryEdit* edit, bool caretToEnd)
{
    edit->setFocus();
    if (caretToEnd)
        edit->SetTextPosition(int(edit->Text().size()));
}

void TQSOEntryForm::CallEditChange(QObject* sender)
{
    if (ProgramState() != psWorking || FInCallChange)
        return;
    FInCallChange = true;
    TQSOEntryHooks& h = QSOEntryHooks();
    TTrxData* radio = ActiveRadio();
    SearchInLocalBaseTimer->stop();
    if (h.StopAutoCQ)
        h.StopAutoCQ();
    CallCaptionLabel->hide();
    CallCaptionLabel->clear();
    if (FAutoInsertData) {
        if (CallEdit->Text().isEmpty()) {
            if (NextCallEdit->Shown() && !NextCallEdit->Text().isEmpty()) {
                CallEdit->SetText(NextCallEdit->Text());
                NextCallEdit->SetText(QString());
            } else if (h.CallsQueueExists && h.CallsQueueExists() && h.CallsQueueNextCall) {
                CallEdit->SetText(h.CallsQueueNextCall(CallEdit->Text()));
            }
            if (h.CWModeStartOver)
                h.CWModeStartOver();
        }
        CallsListBox->hide();
        for (TLineEditFrame* f : FLineEditFrames) {
            if (f->FrameNumber == 0)
                continue;
            if (f->Dop1Edit->ClearField == 0)
                RestoreValueForEdit(f->Dop1Edit);
            if (f->Dop2Edit->Shown() && f->Dop2Edit->ClearField == 0)
                RestoreValueForEdit(f->Dop2Edit);
        }
        const QString report = GetDefaultReport(radio ? radio->TrxModeName() : QString());
        SetTextForEditForLogField(lfRSTS, report, false, false);
        SetTextForEditForLogField(lfRSTR, report, false, false);
        if (isActiveWindow())
            FocusEdit(CallEdit, AutoSetCursorEndCallMenu->isChecked());
        const QString call = CallEdit->Text();
        if (!call.isEmpty()) {
            CallEdit->SetFont(FStoredCallFont);
            ApplyCallColour(call);
            SearchInLocalBaseTimer->start();
        } else {
            CallEdit->SetColor(FStoredCallColor);
            CallEdit->SetFont(FStoredCallFont);
        }
        if (h.SetExtProgQSOField)
            h.SetExtProgQSOField(QStringLiteral("Call"), call);
        InfoLabelsCaption();
    }
    if (sender) {
        if (h.SetCurrentCall)
            h.SetCurrentCall(CallEdit->Text(), radio ? radio->TrxFreqRx() : 0, false, 1);
        if (!CallEdit->Text().isEmpty() && h.RotorTurnToCall) {
            const TCountryData d = CountryData();
            if (!d.MainPref.isEmpty() || d.Lat != 0 || d.Lon != 0) {
                const TCoordinate home = MyData().HomeCoordinate;
                h.RotorTurnToCall(int(std::lround(GetAzimuth(home.Lat, home.Lon, d.Lat, d.Lon))));
            }
        }
    }
    CallEdit->update();
    FInCallChange = false;
}

void TQSOEntryForm::ApplyCallColour(const QString& call)
{
    if (!ColorForCountryMenu->isChecked()) {
        CallEdit->SetColor(FStoredCallColor);
        return;
    }
    TTrxData* radio = ActiveRadio();
    const uint32_t status =
        GetCallCountryStatus(call, radio ? radio->TrxBandTx() : QString(), radio ? radio->TrxModeName() : QString());
    TFont font, defaultFont;
    defaultFont.AssignQFont(FStoredCallFont);
    TColor color = QColorToColor(FStoredCallColor);
    bool transparent = false;
    GetStatusHighlight(status, font, defaultFont, QColorToColor(FStoredCallColor), color, transparent);
    QFont shown = FStoredCallFont;
    const TFontStyles style = font.Style();
    if (style & TFontStyle::fsBold)
        shown.setBold(true);
    if (style & TFontStyle::fsItalic)
        shown.setItalic(true);
    if (style & TFontStyle::fsUnderline)
        shown.setUnderline(true);
    if (style & TFontStyle::fsStrikeOut)
        shown.setStrikeOut(true);
    CallEdit->SetFont(shown);
    CallEdit->SetFontColor(font.Color());
    CallEdit->SetColor(transparent ? FStoredCallColor : ColorToQColor(color));
}

TCountryData TQSOEntryForm::CountryData() const
{
    TCountryData d;
    GetCountryDataForCall(CallEdit->Text(), TodayDayNumber(), d);
    const QString locator = GetTextFromEditForLogField(lfWWLoc);
    double lat = 0, lon = 0;
    if (IsValidLocator(locator) && LocatorToCoordinates(locator, lat, lon, true)) {
        d.Lat = lat;
        d.Lon = lon;
    }
    return d;
}

void TQSOEntryForm::ClearInfoLabes()
{
    CountryInfoLabel->clear();
    AzimuthInfoLabel->clear();
    ZoneSunInfoLabel->clear();
    for (QLabel* p : StatusPanels)
        p->clear();
}

namespace {
QString PositionNumber(double value)
{
    const double rounded = value == 0 ? 0 : std::round(value * 10) / 10;  // 4 significant digits fit the range
    return QLocale().toString(rounded, 'f', 1);
}
}  // namespace

void TQSOEntryForm::InfoLabelsCaption()
{
    ClearInfoLabes();
    const QString call = CallEdit->Text();
    TCountryData d;
    GetCountryDataForCall(call, TodayDayNumber(), d);
    const QString prefixText = StatisticP150C() ? d.P150C : d.MainPref;
    const QString locator = GetTextFromEditForLogField(lfWWLoc);
    double lat = d.Lat, lon = d.Lon;
    const bool locatorValid = IsValidLocator(locator) && LocatorToCoordinates(locator, lat, lon, true);
    TQSOEntryHooks& h = QSOEntryHooks();
    const TCoordinate home = MyData().HomeCoordinate;
    if (d.MainPref.isEmpty() && !locatorValid) {
        if (h.ShowDXCallOnMaps)
            h.ShowDXCallOnMaps(call, home.Lat, home.Lon);
        return;
    }
    QString zoneText;
    if (!prefixText.isEmpty()) {
        CountryInfoLabel->setText(QLatin1Char('[') + d.Continent + QStringLiteral("] ") + prefixText + QStringLiteral(": ") + d.Country);
        zoneText = QStringLiteral("WAZ:") + QString::number(d.WAZ) + QStringLiteral("/ITU:") + QString::number(d.ITU) +
                   QStringLiteral("/UTC:") + QString::number(d.UTC) + QLatin1Char('/');
    }
    if (prefixText.isEmpty() && !locatorValid)
        return;
    const double azimuth = GetAzimuth(home.Lat, home.Lon, lat, lon);
    const QString bearing = QString::number(std::lround(azimuth)) + QStringLiteral("°/") +
                            QString::number(std::lround(LongPathAzimuth(azimuth))) + QStringLiteral("°, ") +
                            QString::number(std::lround(GetDistanceKm(home.Lat, home.Lon, lat, lon))) + QStringLiteral(" km.");
    const QString position = PositionNumber(lat) + QStringLiteral("°N  ") + PositionNumber(lon) + QStringLiteral("°O");
    QString sunText;
    if (h.CalcSunriseSunset) {
        QTime rise, set;
        const int utcHours = int(std::trunc(UTCOffsetAt(QDateTime::currentDateTime())));
        const int status = h.CalcSunriseSunset(QDate::currentDate(), std::round(lat), std::round(lon), utcHours, rise, set);
        if (status < 0)
            sunText = QStringLiteral("Sun down all day");
        else if (status == 0)
            sunText = QLocale().toString(rise, QLocale::ShortFormat) + QLatin1Char('-') + QLocale().toString(set, QLocale::ShortFormat);
        else
            sunText = QStringLiteral("Sun up all day");
    }
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QDateTime local = !prefixText.isEmpty() ? utc.addSecs(qint64(std::llround(-d.UTC * 3600)))
                                                  : utc.addSecs(qint64(std::trunc(lon / 15)) * 3600);
    const QString timeText = QLocale().toString(local.time(), QLocale::ShortFormat);
    QString zoneLine = zoneText;
    if (!sunText.isEmpty())
        zoneLine += QStringLiteral("Sun ") + sunText;
    zoneLine += (!prefixText.isEmpty() && !sunText.isEmpty() ? QStringLiteral("/Time: ") : QStringLiteral("Time: ")) + timeText;
    AzimuthInfoLabel->setText(QStringLiteral("SP/LP: ") + bearing + QStringLiteral(", ") + position);
    ZoneSunInfoLabel->setText(zoneLine);
    CountryInfoLabel->setVisible(CountryInfoMenu->isChecked());
    AzimuthInfoLabel->setVisible(AzDistLatLonInfoMenu->isChecked());
    ZoneSunInfoLabel->setVisible(WAZITUSunSetInfoMenu->isChecked());
    StatusPanels[0]->setText(h.RotorConnected && h.RotorConnected() ? QStringLiteral("R:") + bearing : bearing);
    StatusPanels[1]->setText(position);
    StatusPanels[2]->setText(sunText);
    if (h.ShowDXCallOnMaps)
        h.ShowDXCallOnMaps(call, lat, lon);
}

void TQSOEntryForm::SearchInLocalBaseTimerTimer()
{
    if (ProgramState() != psWorking) {
        SearchInLocalBaseTimer->stop();
        return;
    }
    if (!FreeFinishedThread(QSOEntryDataThread)) {
        QSOEntryDataThread->Terminate();  // the next tick tries again
        return;
    }
    SearchInLocalBaseTimer->stop();
    const QString call = CallEdit->Text();
    if (call.size() < 3) {
        CallCaptionLabel->hide();
        CallCaptionLabel->clear();
        CallsListBox->hide();
        return;
    }
    IsShowDropDownCall = IsShowDropDownCall && DropDownCallMenu->isChecked();
    TTrxData* radio = ActiveRadio();
    QSOEntryDataThread = new TFindDataForCallThread(1, call, radio ? radio->TrxBandTx() : QString(),
                                                   radio ? radio->TrxModeName() : QString(), IsShowDropDownCall,
                                                   CurrentFindDataForCallSources());
    QSOEntryDataThread->start();
    IsShowDropDownCall = true;
}

void TQSOEntryForm::ApplyFindDataForCallResult(const TFindDataForCallDataClass& data)
{
    if (CallEdit->Text() != data.FCall)
        return;  // the call changed meanwhile
    if (data.FIsDupeQSO && !ColorForCountryMenu->isChecked())
        CallEdit->SetColor(QColor(255, 134, 126));
    SetTextForEditForLogField(lfName, data.FName, true, false);
    SetTextForEditForLogField(lfVia, data.FVia, true, false);
    SetTextForEditForLogField(lfEMail, data.FEMail, false, false);
    if (!IsPortableCall()) {
        SetTextForEditForLogField(lfQTH, data.FQTH, true, false);
        SetTextForEditForLogField(lfState, data.FState, true, false);
        SetTextForEditForLogField(lfCounty, data.FCounty, true, false);
        SetTextForEditForLogField(lfWWLoc, data.FWWLoc, true, false);
    }
    if (data.FHasCallsList) {
        CallsListBox->clear();
        CallsListBox->addItems(data.FCallsList);
        CallsListBox->show();
        CallsListBox->raise();
    } else {
        CallsListBox->hide();
        CallsListBox->clear();
    }
    CallCaptionLabel->setText(QLatin1Char('(') + data.FUserOf + QLatin1Char(')'));
    CallCaptionLabel->setVisible(!data.FUserOf.isEmpty());
    CallCaptionLabel->adjustSize();
}

void TQSOEntryForm::SetQSOEntryCall(const QString& call)
{
    SetAutoInsertData(true);
    CallEdit->SetText(QString());
    CallEdit->SetText(call);
}

void TQSOEntryForm::EmptyCallEdit() { CallEdit->SetText(QString()); }

// --- Keyboard ---------------------------------------------------------------------

void TQSOEntryForm::TakeFromCallsList()
{
    QListWidgetItem* item = CallsListBox->currentItem();
    if (!item)
        return;
    IsShowDropDownCall = false;
    CallEdit->SetText(item->text());
    CallsListBox->hide();
    FocusEdit(CallEdit, true);
}

bool TQSOEntryForm::ListKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        TakeFromCallsList();
        return true;
    case Qt::Key_Escape:
        CallsListBox->hide();
        FocusEdit(CallEdit, false);
        return true;
    default:
        return false;
    }
}

void TQSOEntryForm::CallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers != Qt::NoModifier)
        return;
    switch (key) {
    case Qt::Key_Escape:
        CallsListBox->hide();
        break;
    case Qt::Key_Space:
        if (NextCallEdit->Shown()) {
            FocusEdit(NextCallEdit, true);
            key = 0;
        }
        break;
    case Qt::Key_PageDown:
        SearchInLocalBaseTimerTimer();
        key = 0;
        break;
    case Qt::Key_Down:
        if (CallsListBox->count() > 0 && !CallsListBox->isHidden()) {
            CallsListBox->setFocus();
            CallsListBox->setCurrentRow(0);
            key = 0;
        }
        break;
    default:
        break;
    }
}

void TQSOEntryForm::NextCallEditKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers == Qt::NoModifier && key == Qt::Key_Space) {
        FocusEdit(CallEdit, true);
        key = 0;
    }
}

void TQSOEntryForm::KeyPressFilter(QChar& key)
{
    if (Focused(CallsListBox))
        return;
    if (key == QLatin1Char('\r') || key == QLatin1Char('\n')) {
        if (!NormalModeMenu->isChecked())
            key = QChar();
    } else if (key == QLatin1Char(' ')) {
        if (!NormalModeMenu->isChecked() || SpaceNextFieldMenu->isChecked())
            key = QChar();
    } else if (key == QLatin1Char('`')) {
        key = QChar();  // the key left of 1 without Shift
    }
}

bool TQSOEntryForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    TQSOEntryHooks& h = QSOEntryHooks();
    if (Focused(CallsListBox) && !CallsListBox->isHidden())
        return false;
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier && SpaceNextFieldMenu->isChecked())
        key = Qt::Key_Tab;
    if (h.MainHotKey && h.MainHotKey(key, modifiers))
        return true;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && modifiers == Qt::AltModifier) {
        if (h.AddToInternalCallbook)
            h.AddToInternalCallbook();
        return true;
    }
    const Qt::KeyboardModifiers m = modifiers & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (m == Qt::ControlModifier) {
            if (h.FocusCallsQueue)
                h.FocusCallsQueue();
        } else {
            SelectNextField(!(m == Qt::ShiftModifier || key == Qt::Key_Backtab));
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m == Qt::ControlModifier) {
            if (h.SaveQSO)
                h.SaveQSO();
        } else if (m == Qt::ShiftModifier) {
            if (h.SaveQSO && h.SaveQSO() > 0)
                close();
        } else {
            if (Focused(CallEdit) && h.CallEditCommand && h.CallEditCommand(CallEdit->Text()))
                return true;
            if (!CallEdit->Text().isEmpty() && EnterSaveQSOMenu->isChecked()) {
                if (h.SaveQSO)
                    h.SaveQSO();
            } else {
                SelectNextField(true);
            }
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (m != Qt::NoModifier || !CallsListBox->isHidden())
            return false;
        const bool reportEdit = (FindEditForLogField(lfRSTR) && Focused(FindEditForLogField(lfRSTR))) ||
                                (FindEditForLogField(lfRSTS) && Focused(FindEditForLogField(lfRSTS)));
        if (ChangeRSTbyUPDOWNkeysMenu->isChecked() && reportEdit)
            return false;
        SelectNextField(key == Qt::Key_Down);
        return true;
    }
    case Qt::Key_Delete:
        if (m == Qt::ControlModifier) {
            EmptyCallEdit();
            return true;
        }
        return false;
    case Qt::Key_D:
        if (m == Qt::AltModifier) {
            SetAutoInsertData(!FAutoInsertData);
            return true;
        }
        return false;
    case Qt::Key_W:
        if (m == Qt::AltModifier) {
            EmptyCallEdit();
            return true;
        }
        return false;
    case Qt::Key_S:
        if (m == Qt::ControlModifier) {
            if (h.LocalSpot)
                h.LocalSpot(CallEdit->Text());
            return true;
        }
        if (m == Qt::AltModifier) {
            if (h.MainHotKeyCommand)
                h.MainHotKeyCommand(-1);  // the state and county statistic (its number comes with the main window)
            return true;
        }
        return false;
    case Qt::Key_QuoteLeft: {
        const TZrIniFile* mainIni = StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
        if (mainIni ? mainIni->ReadBool(QStringLiteral("HotKeys"), QStringLiteral("TildaClearQSOEntry"), true) : true) {
            EmptyCallEdit();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool TQSOEntryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    if (watched == CallsListBox) {
        if (ListKey(ke->key()))
            return true;
        return QWidget::eventFilter(watched, event);
    }
    if (FormKeyDown(ke->key(), ke->modifiers()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void InstallQSOEntryHooks(const std::function<void(std::function<bool()>, std::function<void(const QString&)>)>& setTargets)
{
    StationHooks().QSOEntryFieldText = [](int field) {
        TQSOEntryForm* form = QSOEntryForm();
        return form ? form->GetTextFromEditForLogField(field) : QString();
    };
    if (setTargets)
        setTargets([] { return QSOEntryForm() != nullptr; },
                   [](const QString& call) {
                       if (TQSOEntryForm* form = QSOEntryForm())
                           form->SetQSOEntryCall(call);
                   });
}
