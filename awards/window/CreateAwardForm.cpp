#include "CreateAwardForm.h"
#include "controls/WaitForm.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kSelectField = QStringLiteral("Select field...");

// The level tables' columns: the value and its Use flag after the criteria
// of the levels above. Values are as long as the award table keeps them.
const char* const kFirstColumns[] = {"Value", "Use"};
const char* const kSecondColumns[] = {"FirstCriteria", "Value", "Use"};
const char* const kThirdColumns[] = {"FirstCriteria", "SecondCriteria", "Value", "Use"};
const char* const kIndexes[] = {"Value", "FirstCriteria;Value", "FirstCriteria;SecondCriteria;Value"};

QString Trimmed(const QString& s) { return s.trimmed(); }

}  // namespace

TCreateAwardForm::TCreateAwardForm(QWidget* parent, const QString& awardsFile)
    : QDialog(parent), FAwardsFile(awardsFile.isEmpty() ? AwardsBaseFileName() : awardsFile)
{
    setObjectName(QStringLiteral("CreateAwardForm"));
    setWindowTitle(QStringLiteral("Create award"));
    for (TLevel& l : Levels)
        l.Table = std::make_unique<Volga::TVolgaTable>();
    BuildControls();
    for (int i = 0; i < 3; ++i)
        DeclareLevel(i);
    try {
        FAwards = std::make_unique<TAwardsBase>(FAwardsFile);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    RefillAwardList();
    UseSecondChanged();
    resize(900, 560);
}

TCreateAwardForm::~TCreateAwardForm()
{
    for (TLevel& l : Levels)
        l.Grid->setModel(nullptr);
}

void TCreateAwardForm::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    auto* criteria = new QGroupBox(QStringLiteral("Criteria"), this);
    criteria->setObjectName(QStringLiteral("CriteriaGroupBox"));
    auto* columns = new QHBoxLayout(criteria);
    const char* fieldNames[] = {"FirstFieldComboBox", "SecondFieldComboBox", "ThridFieldComboBox"};
    const char* gridNames[] = {"FirstCriteriaGrid", "SecondCriteriaGrid", "ThridCriteriaGrid"};
    for (int i = 0; i < 3; ++i) {
        TLevel& l = Levels[i];
        auto* col = new QVBoxLayout;
        l.FieldBox = new QComboBox(criteria);
        l.FieldBox->setObjectName(QString::fromLatin1(fieldNames[i]));
        l.FieldBox->addItem(kSelectField);
        l.FieldBox->addItems(AwardFieldChoices(i + 1));
        col->addWidget(l.FieldBox);
        if (i == 0) {
            FirstVisibleCheckBox = new QCheckBox(QStringLiteral("Visible"), criteria);
            FirstVisibleCheckBox->setObjectName(QStringLiteral("FirstVisibleCheckBox"));
            FirstVisibleCheckBox->setChecked(true);
            col->addWidget(FirstVisibleCheckBox);
        } else if (i == 1) {
            UseSecondCheckBox = new QCheckBox(QStringLiteral("Use second criteria"), criteria);
            UseSecondCheckBox->setObjectName(QStringLiteral("UseSecondCheckBox"));
            SecondVisibleCheckBox = new QCheckBox(QStringLiteral("Visible "), criteria);
            SecondVisibleCheckBox->setObjectName(QStringLiteral("SecondVisibleCheckBox"));
            col->addWidget(UseSecondCheckBox);
            col->addWidget(SecondVisibleCheckBox);
        } else {
            UseThridCheckBox = new QCheckBox(QStringLiteral("Use thrid criteria"), criteria);
            UseThridCheckBox->setObjectName(QStringLiteral("UseThridCheckBox"));
            col->addWidget(UseThridCheckBox);
        }
        l.Grid = new QTableView(criteria);
        l.Grid->setObjectName(QString::fromLatin1(gridNames[i]));
        l.Grid->verticalHeader()->setDefaultSectionSize(18);
        col->addWidget(l.Grid, 1);
        auto* buttons = new QHBoxLayout;
        l.SelectAllButton = new QPushButton(QStringLiteral("Select all"), criteria);
        l.UnselectAllButton = new QPushButton(QStringLiteral("Unselect all"), criteria);
        l.LoadTxtButton = new QPushButton(QStringLiteral("Load from txt file"), criteria);
        buttons->addWidget(l.SelectAllButton);
        buttons->addWidget(l.UnselectAllButton);
        col->addLayout(buttons);
        col->addWidget(l.LoadTxtButton);
        columns->addLayout(col, 1);
        connect(l.FieldBox, &QComboBox::activated, this, [this, i] { FieldChanged(i); });
        connect(l.SelectAllButton, &QPushButton::clicked, this, [this, i] { SetAllUsed(i, true); });
        connect(l.UnselectAllButton, &QPushButton::clicked, this, [this, i] { SetAllUsed(i, false); });
        connect(l.LoadTxtButton, &QPushButton::clicked, this, [this, i] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("All files (*)"));
            if (!file.isEmpty())
                LoadLevelFromFile(i, file);
        });
    }
    outer->addWidget(criteria, 1);
    connect(UseSecondCheckBox, &QCheckBox::clicked, this, [this] { UseSecondChanged(); });
    connect(UseThridCheckBox, &QCheckBox::clicked, this, [this] { UseThridChanged(); });
    connect(SecondVisibleCheckBox, &QCheckBox::clicked, this, [this] { SecondVisibleChanged(); });

    LoadingPanel = new QWidget(this);
    LoadingPanel->setObjectName(QStringLiteral("LoadingPanel"));
    auto* loading = new QHBoxLayout(LoadingPanel);
    auto* loadingLabel = new QLabel(QStringLiteral("Loading..."), LoadingPanel);
    QFont f = loadingLabel->font();
    f.setBold(true);
    loadingLabel->setFont(f);
    loadingLabel->setStyleSheet(QStringLiteral("color: red"));
    LoadingProgress = new QProgressBar(LoadingPanel);
    loading->addWidget(loadingLabel);
    loading->addWidget(LoadingProgress, 1);
    LoadingPanel->hide();
    outer->addWidget(LoadingPanel);

    auto* bottom = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Award name"), this));
    AwardNameEdit = new QLineEdit(this);
    AwardNameEdit->setObjectName(QStringLiteral("AwardNameEdit"));
    // Every "-" typed into the name becomes "_".
    connect(AwardNameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.contains(u'-'))
            return;
        const int pos = AwardNameEdit->cursorPosition();
        AwardNameEdit->setText(QString(text).replace(u'-', u'_'));
        AwardNameEdit->setCursorPosition(pos);
    });
    left->addWidget(AwardNameEdit);
    auto addButton = [this](QPushButton*& b, const char* name, const char* caption, QBoxLayout* layout) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
    };
    addButton(ExportButton, "ExportButton", "Export Award to txt file", left);
    addButton(ImportButton, "ImportButton", "Import Award from txt file", left);
    addButton(ClearButton, "ClearButton", "Clear diplom data", left);
    addButton(SaveButton, "SaveButton", "Save award data", left);
    addButton(CloseButton, "CloseButton", "Close", left);
    left->addStretch();
    bottom->addLayout(left);
    auto* list = new QVBoxLayout;
    list->addWidget(new QLabel(QStringLiteral("Awards list"), this));
    AwardsList = new QListWidget(this);
    AwardsList->setObjectName(QStringLiteral("AwardsList"));
    list->addWidget(AwardsList, 1);
    auto* listButtons = new QHBoxLayout;
    addButton(LoadButton, "LoadButton", "Load", listButtons);
    addButton(DeleteButton, "DeleteButton", "Delete", listButtons);
    list->addLayout(listButtons);
    bottom->addLayout(list, 1);
    outer->addLayout(bottom);

    connect(AwardsList, &QListWidget::itemDoubleClicked, this, [this] { LoadAward(false); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadAward(false); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = AwardsList->currentItem();
        if (!item)
            return;
        if (MSG(QStringLiteral("All award data will be deleted! Are you sure?"), QStringLiteral("Delete award setup"),
                MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        ShowWaitForm(QStringLiteral("Delete award setup"), false);
        try {
            DeleteAward(item->text());
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
        CloseWaitForm();
    });
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this);
        if (!file.isEmpty())
            ExportAward(file);
    });
    connect(ImportButton, &QPushButton::clicked, this, [this] { LoadAward(true); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearDiplomData(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveAwardData(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TCreateAwardForm::DeclareLevel(int level, const QString& valueTitle)
{
    TLevel& l = Levels[level];
    l.Grid->setModel(nullptr);
    delete l.Model;
    l.Model = nullptr;
    Volga::TVolgaTable& t = *l.Table;
    if (t.Active())
        t.Close();
    using enum Volga::TFieldType;
    t.FieldDefs.clear();
    const int count = level == 0 ? 2 : level == 1 ? 3 : 4;
    const char* const* names = level == 0 ? kFirstColumns : level == 1 ? kSecondColumns : kThirdColumns;
    for (int i = 0; i < count; ++i) {
        const bool use = i == count - 1;
        t.FieldDefs.push_back({QString::fromLatin1(names[i]), use ? ftBoolean : ftString, use ? 0 : 255});
    }
    t.IndexFieldNames = QString::fromLatin1(kIndexes[level]);
    t.Open();
    for (int i = 0; i < t.FieldCount(); ++i) {
        Volga::TZrField* f = t.Fields(i);
        if (f->FieldName == QLatin1String("FirstCriteria"))
            f->DisplayLabel = QStringLiteral("First");
        else if (f->FieldName == QLatin1String("SecondCriteria"))
            f->DisplayLabel = QStringLiteral("Second");
        else if (f->FieldName == QLatin1String("Use"))
            f->DisplayLabel = QStringLiteral("*");
        else if (!valueTitle.isEmpty())
            f->DisplayLabel = valueTitle;
    }
    Refresh(level);
}

void TCreateAwardForm::Refresh(int level)
{
    TLevel& l = Levels[level];
    Volga::TVolgaTableModel* old = l.Model;
    l.Model = new Volga::TVolgaTableModel(l.Table.get(), this);
    l.Grid->setModel(l.Model);
    delete old;
}

void TCreateAwardForm::AppendRow(int level, const QString& first, const QString& second, const QString& value, bool use)
{
    Volga::TVolgaTable& t = *Levels[level].Table;
    t.Append();
    if (level >= 1)
        t.SetFieldValue(QStringLiteral("FirstCriteria"), first);
    if (level == 2)
        t.SetFieldValue(QStringLiteral("SecondCriteria"), second);
    t.SetFieldValue(QStringLiteral("Value"), value);
    t.SetFieldValue(QStringLiteral("Use"), use);
    t.Post();
}

void TCreateAwardForm::MarkUsed(int level, const QString& first, const QString& second, const QString& value)
{
    Volga::TVolgaTable& t = *Levels[level].Table;
    const QString keys = QString::fromLatin1(kIndexes[level]);
    QVariantList values;
    if (level >= 1)
        values << first;
    if (level == 2)
        values << second;
    values << value;
    if (t.Locate(keys, values, Volga::TLocateOption::loCaseInsensitive)) {
        t.Edit();
        t.SetFieldValue(QStringLiteral("Use"), true);
        t.Post();
    } else {
        AppendRow(level, first, second, value, true);
    }
}

std::vector<TCreateAwardForm::TLevelRow> TCreateAwardForm::LevelRows(int level) const
{
    std::vector<TLevelRow> rows;
    Volga::TVolgaTable& t = *Levels[level].Table;
    if (!t.Active())
        return rows;
    const int keep = t.RecNo();
    for (t.First(); !t.Eof(); t.Next()) {
        TLevelRow r;
        if (level >= 1)
            r.First = t.FieldByName(QStringLiteral("FirstCriteria"))->AsString();
        if (level == 2)
            r.Second = t.FieldByName(QStringLiteral("SecondCriteria"))->AsString();
        r.Value = t.FieldByName(QStringLiteral("Value"))->AsString();
        r.Use = t.FieldByName(QStringLiteral("Use"))->AsBoolean();
        rows.push_back(r);
    }
    if (keep > 0)
        t.SetRecNo(keep);
    return rows;
}

int TCreateAwardForm::UsedLevels() const
{
    if (!UseSecondCheckBox->isChecked())
        return 1;
    return UseThridCheckBox->isChecked() ? 3 : 2;
}

std::vector<TAwardRow> TCreateAwardForm::UsedRows() const
{
    const int deepest = UsedLevels() - 1;
    std::vector<TAwardRow> out;
    for (const TLevelRow& r : LevelRows(deepest)) {
        if (!r.Use)
            continue;
        if (deepest == 2)
            out.push_back({r.First, r.Second, r.Value});
        else if (deepest == 1)
            out.push_back({r.First, r.Value, QString()});
        else
            out.push_back({r.Value, QString(), QString()});
    }
    return out;
}

// --- The loading panel -------------------------------------------------------------

void TCreateAwardForm::BeginLoading(int count)
{
    LoadingProgress->setRange(0, std::max(count, 1));
    LoadingProgress->setValue(0);
    LoadingPanel->show();
    LoadingPanel->repaint();
}

void TCreateAwardForm::StepLoading(int done)
{
    // A few hundred repaints, whatever the count: the panel stays live.
    const int step = std::max(1, LoadingProgress->maximum() / 200);
    if (done % step == 0 || done == LoadingProgress->maximum()) {
        LoadingProgress->setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TCreateAwardForm::EndLoading() { LoadingPanel->hide(); }

// --- Field choices ---------------------------------------------------------------------

void TCreateAwardForm::FillCandidates(int level, const std::vector<TAwardRow>& rows)
{
    Volga::TVolgaTable& t = *Levels[level].Table;
    BeginLoading(int(rows.size()));
    t.DisableControls();
    for (size_t i = 0; i < rows.size(); ++i) {
        const TAwardRow& r = rows[i];
        if (level == 0)
            AppendRow(0, QString(), QString(), r.FirstCriteria, false);
        else if (level == 1)
            AppendRow(1, r.FirstCriteria, QString(), r.SecondCriteria, false);
        else
            AppendRow(2, r.FirstCriteria, r.SecondCriteria, r.ThridCriteria, false);
        StepLoading(int(i) + 1);
    }
    t.EnableControls();
    EndLoading();
    t.First();
    Refresh(level);
}

void TCreateAwardForm::ResetField(int level)
{
    Levels[level].FieldBox->setCurrentIndex(0);
    DeclareLevel(level, level == 0 ? QString() : QString());
}

void TCreateAwardForm::FieldChanged(int level)
{
    TLevel& l = Levels[level];
    const QString field = l.FieldBox->currentIndex() > 0 ? l.FieldBox->currentText() : QString();
    if (level == 0) {
        if (!FFilling) {
            const QSignalBlocker b2(UseSecondCheckBox), b3(UseThridCheckBox);
            UseSecondCheckBox->setChecked(false);
            UseThridCheckBox->setChecked(false);
            ResetField(1);
            ResetField(2);
            UseSecondChanged();
        }
        const QStringList candidates = field.isEmpty() ? QStringList() : AwardFirstCandidates(field, DataBaseModule);
        DeclareLevel(0, candidates.isEmpty() ? l.FieldBox->currentText() : AwardCandidateTitle(field));
        std::vector<TAwardRow> rows;
        rows.reserve(size_t(candidates.size()));
        for (const QString& c : candidates)
            rows.push_back({c, QString(), QString()});
        FillCandidates(0, rows);
        return;
    }
    if (level == 1) {
        if (!FFilling) {
            const QSignalBlocker b3(UseThridCheckBox);
            ResetField(2);
        }
        if (field.compare(QLatin1String("State"), Qt::CaseInsensitive) == 0) {
            if (Levels[0].FieldBox->currentText().compare(QLatin1String("Country"), Qt::CaseInsensitive) != 0) {
                MSG(QStringLiteral("First criteria must be COUNTRY!"), QStringLiteral("Error!"), MB_OK);
                ResetField(1);
                return;
            }
            DeclareLevel(1);
            QStringList countries;
            for (const TLevelRow& r : LevelRows(0))
                if (r.Use)
                    countries << r.Value;
            const std::vector<TAwardRow> states = DataBaseModule ? AwardStateCandidates(*DataBaseModule, countries) : std::vector<TAwardRow>();
            FillCandidates(1, states);
        } else {
            DeclareLevel(1);
        }
        return;
    }
    if (field.compare(QLatin1String("County"), Qt::CaseInsensitive) == 0) {
        if (Levels[1].FieldBox->currentText().compare(QLatin1String("State"), Qt::CaseInsensitive) != 0) {
            MSG(QStringLiteral("Second criteria must be STATE!"), QStringLiteral("Error!"), MB_OK);
            ResetField(2);
            return;
        }
        DeclareLevel(2);
        std::vector<TAwardRow> used;
        for (const TLevelRow& r : LevelRows(1))
            if (r.Use)
                used.push_back({r.First, r.Value, QString()});
        const std::vector<TAwardRow> counties = DataBaseModule ? AwardCountyCandidates(*DataBaseModule, used) : std::vector<TAwardRow>();
        FillCandidates(2, counties);
    } else {
        DeclareLevel(2);
    }
}

void TCreateAwardForm::UseSecondChanged()
{
    const bool use = UseSecondCheckBox->isChecked();
    Levels[1].LoadTxtButton->setEnabled(use);
    Levels[1].FieldBox->setEnabled(use);
    SecondVisibleCheckBox->setEnabled(use);
    Levels[1].Grid->setEnabled(use);
    FirstVisibleCheckBox->setEnabled(use);
    UseThridCheckBox->setEnabled(use);
    if (!FirstVisibleCheckBox->isEnabled())
        FirstVisibleCheckBox->setChecked(true);
    if (!FFilling)
        ResetField(1);
    UseThridChanged();
}

void TCreateAwardForm::UseThridChanged()
{
    const bool use = UseThridCheckBox->isChecked() && UseSecondCheckBox->isChecked();
    Levels[2].LoadTxtButton->setEnabled(use);
    Levels[2].FieldBox->setEnabled(use);
    Levels[2].Grid->setEnabled(use);
    SecondVisibleCheckBox->setEnabled(UseThridCheckBox->isChecked() && UseSecondCheckBox->isChecked());
    if (!SecondVisibleCheckBox->isEnabled())
        SecondVisibleCheckBox->setChecked(true);
    if (!FFilling)
        ResetField(2);
}

void TCreateAwardForm::SecondVisibleChanged()
{
    // A hidden second criteria hides the first.
    if (!SecondVisibleCheckBox->isChecked()) {
        FirstVisibleCheckBox->setChecked(false);
        FirstVisibleCheckBox->setEnabled(false);
    } else {
        FirstVisibleCheckBox->setEnabled(UseSecondCheckBox->isChecked());
    }
}

void TCreateAwardForm::SetAllUsed(int level, bool use)
{
    Volga::TVolgaTable& t = *Levels[level].Table;
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.SetFieldValue(QStringLiteral("Use"), use);
        t.Post();
    }
    t.EnableControls();
    t.First();
    Refresh(level);
}

void TCreateAwardForm::LoadLevelFromFile(int level, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Can not open file ") + fileName, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    const QStringList lines = AnsiToString(file.readAll()).split(u'\n');
    Volga::TVolgaTable& t = *Levels[level].Table;
    t.DisableControls();
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // A "," counts only from the second character on.
        const int comma = line.indexOf(u',', 1);
        QString first, second, value = Trimmed(line);
        if (level >= 1 && comma > 0) {
            first = Trimmed(line.left(comma));
            value = Trimmed(line.mid(comma + 1));
            if (level == 2) {
                const int next = line.indexOf(u',', comma + 1);
                if (next > 0) {
                    second = Trimmed(line.mid(comma + 1, next - comma - 1));
                    value = Trimmed(line.mid(next + 1));
                }
            }
        }
        AppendRow(level, first, second, value, false);
    }
    t.EnableControls();
    t.First();
    Refresh(level);
}

// --- Saving ------------------------------------------------------------------------------

bool TCreateAwardForm::SaveAwardData()
{
    auto fail = [](const char* text) {
        MSG(QString::fromLatin1(text), QStringLiteral("Error!"), MB_OK);
        return false;
    };
    auto hasRowsNoneUsed = [this](int level) {
        const std::vector<TLevelRow> rows = LevelRows(level);
        return !rows.empty() && std::none_of(rows.begin(), rows.end(), [](const TLevelRow& r) { return r.Use; });
    };
    const bool second = UseSecondCheckBox->isChecked();
    const bool third = second && UseThridCheckBox->isChecked();
    if (Levels[0].FieldBox->currentIndex() <= 0)
        return fail("First criteria not presend!");
    if (hasRowsNoneUsed(0))
        return fail("Select value for first criteria!");
    if (second && Levels[1].FieldBox->currentIndex() <= 0)
        return fail("Second criteria not presend!");
    if (second && hasRowsNoneUsed(1))
        return fail("Select value for second criteria!");
    if (third && Levels[2].FieldBox->currentIndex() <= 0)
        return fail("Thrid criteria not presend!");
    if (third && hasRowsNoneUsed(2))
        return fail("Select value for thrid criteria!");
    if (AwardNameEdit->text().trimmed().isEmpty())
        return fail("Name of award not presend!");
    if (!MakeAwardFile()) {
        MSG(QStringLiteral("Can't make award!"), QStringLiteral("Error!"), MB_OK);
        return false;
    }
    RefillAwardList();
    return true;
}

bool TCreateAwardForm::MakeAwardFile()
{
    if (!FAwards)
        return false;
    const QString name = AwardNameEdit->text().trimmed();
    for (int i = 0; i < AwardsList->count(); ++i)
        if (AwardsList->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            if (MSG(QStringLiteral("Award already exist!\n\rRewrite?"), QStringLiteral("Warning!"), MB_OKCANCEL) != IDOK)
                return false;
            break;
        }
    const bool second = UseSecondCheckBox->isChecked();
    const bool third = second && UseThridCheckBox->isChecked();
    if (!second)
        SecondVisibleCheckBox->setChecked(false);
    TAwardDef def;
    def.AwardName = name;
    def.FirstField = Levels[0].FieldBox->currentText();
    def.SecondField = second ? Levels[1].FieldBox->currentText() : QString();
    def.ThridField = third ? Levels[2].FieldBox->currentText() : QString();
    def.FirstFieldVisible = FirstVisibleCheckBox->isChecked();
    def.SecondFieldVisible = SecondVisibleCheckBox->isChecked();
    for (TLevel& l : Levels)
        l.Grid->setUpdatesEnabled(false);
    ShowWaitForm(QStringLiteral("Create new award setup"), false);
    bool stored = true;
    try {
        const std::vector<TAwardRow> rows = UsedRows();
        ShowWaitForm(QStringLiteral("Save Record : ") + QString::number(rows.size()) + QStringLiteral(" of ") + QString::number(rows.size()), false);
        // One transaction: a failing row keeps the old award whole.
        FAwards->StoreAward(def, rows);
    } catch (const std::exception& e) {
        const char* table = third ? "ThridCriteriaTable error!" : second ? "SecondCriteriaTable error!" : "FirstCriteriaTable error!";
        MSG(QString::fromLatin1(table) + QStringLiteral("\r\n") + ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        stored = false;
    }
    for (TLevel& l : Levels)
        l.Grid->setUpdatesEnabled(true);
    CloseWaitForm();
    return stored;
}

void TCreateAwardForm::DeleteAward(const QString& name)
{
    if (FAwards)
        FAwards->DeleteAward(name);
    RefillAwardList();
}

void TCreateAwardForm::RefillAwardList()
{
    AwardsList->clear();
    if (!FAwards)
        return;
    try {
        AwardsList->addItems(FAwards->AwardNames());
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

// --- Loading -------------------------------------------------------------------------------

void TCreateAwardForm::ClearDiplomData()
{
    const QSignalBlocker b2(UseSecondCheckBox), b3(UseThridCheckBox);
    for (int i = 0; i < 3; ++i) {
        Levels[i].FieldBox->setCurrentIndex(0);
        DeclareLevel(i);
    }
    FirstVisibleCheckBox->setChecked(true);
    UseSecondCheckBox->setChecked(false);
    SecondVisibleCheckBox->setChecked(false);
    UseThridCheckBox->setChecked(false);
    FFilling = true;
    UseSecondChanged();
    FFilling = false;
}

void TCreateAwardForm::ApplyLevelControls(const TAwardDef& def)
{
    const QSignalBlocker b1(FirstVisibleCheckBox), b2(UseSecondCheckBox), b3(SecondVisibleCheckBox), b4(UseThridCheckBox);
    const int count = def.CriteriaCount();
    if (count == 3) {
        UseSecondCheckBox->setChecked(true);
        UseThridCheckBox->setChecked(true);
        UseSecondCheckBox->setEnabled(true);
        UseThridCheckBox->setEnabled(true);
        SecondVisibleCheckBox->setChecked(def.SecondFieldVisible);
        SecondVisibleCheckBox->setEnabled(true);
        FirstVisibleCheckBox->setChecked(def.SecondFieldVisible && def.FirstFieldVisible);
        FirstVisibleCheckBox->setEnabled(def.SecondFieldVisible);
    } else if (count == 2) {
        UseSecondCheckBox->setChecked(true);
        UseThridCheckBox->setChecked(false);
        UseThridCheckBox->setEnabled(true);
        FirstVisibleCheckBox->setChecked(def.FirstFieldVisible);
        FirstVisibleCheckBox->setEnabled(true);
        SecondVisibleCheckBox->setChecked(true);
        SecondVisibleCheckBox->setEnabled(false);
    } else {
        UseSecondCheckBox->setChecked(false);
        UseThridCheckBox->setChecked(false);
        UseThridCheckBox->setEnabled(false);
        FirstVisibleCheckBox->setChecked(true);
        FirstVisibleCheckBox->setEnabled(false);
        SecondVisibleCheckBox->setChecked(false);
        SecondVisibleCheckBox->setEnabled(false);
    }
    Levels[1].FieldBox->setEnabled(UseSecondCheckBox->isChecked());
    Levels[2].FieldBox->setEnabled(UseSecondCheckBox->isChecked() && UseThridCheckBox->isChecked());
    Levels[1].Grid->setEnabled(count >= 2);
    Levels[2].Grid->setEnabled(count >= 3);
    Levels[1].LoadTxtButton->setEnabled(count >= 2);
    Levels[2].LoadTxtButton->setEnabled(count >= 3);
}

void TCreateAwardForm::LoadAward(bool fromFile, const QString& fileName)
{
    QString file = fileName;
    if (fromFile) {
        if (file.isEmpty())
            file = QFileDialog::getOpenFileName(this);
        if (file.isEmpty())
            return;
    } else if (!AwardsList->currentItem() || !FAwards) {
        return;
    }
    ClearDiplomData();
    TAwardDef def;
    std::vector<TAwardRow> rows;
    std::vector<QString> lines;  // the rows as read, for the messages
    if (fromFile) {
        try {
            ReadAwardTextFile(file, def, rows);
        } catch (const std::exception&) {
            QString first;
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                for (const QString& l : AnsiToString(f.readAll()).split(u'\n'))
                    if (!l.trimmed().isEmpty()) {
                        first = l.trimmed();
                        break;
                    }
            MSG(QStringLiteral("Error in fields: \r\n") + first, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            return;
        }
        for (const TAwardRow& r : rows) {
            QStringList parts{r.FirstCriteria, r.SecondCriteria, r.ThridCriteria};
            while (!parts.isEmpty() && parts.back().isEmpty())
                parts.removeLast();
            lines.push_back(parts.join(u';'));
        }
    } else {
        def.AwardName = AwardsList->currentItem()->text();
        if (!FAwards->ReadAward(def.AwardName, def))
            return;
        rows = FAwards->ReadAwardRows(def.AwardName);
    }
    AwardNameEdit->setText(def.AwardName);
    const int first = Levels[0].FieldBox->findText(def.FirstField, Qt::MatchFixedString);
    if (first <= 0) {
        MSG(QStringLiteral("Primary criteria not found!"), QStringLiteral("Error!"), MB_OK);
        return;
    }
    const int count = def.CriteriaCount();
    FFilling = true;
    struct TFillingOff {
        bool& Flag;
        ~TFillingOff() { Flag = false; }
    } fillingOff{FFilling};
    ApplyLevelControls(def);
    if (rows.empty())
        return;
    Levels[0].FieldBox->setCurrentIndex(first);
    FieldChanged(0);
    // GetCriteria: a row without a value for one of the award's fields is
    // reported and skipped; the others still load.
    std::vector<TAwardRow> good;
    for (size_t i = 0; i < rows.size(); ++i) {
        TAwardRow r = rows[i];
        if (!fromFile) {
            if (count < 2)
                r.SecondCriteria.clear();
            if (count < 3)
                r.ThridCriteria.clear();
        }
        PadDistrictNumber(r);
        const bool missing = r.FirstCriteria.isEmpty() || (count >= 2 && r.SecondCriteria.isEmpty()) ||
                             (count >= 3 && r.ThridCriteria.isEmpty());
        if (missing) {
            const QString text = fromFile ? lines[i]
                                          : def.FirstField + QStringLiteral(" =  ") + r.FirstCriteria + QStringLiteral("\r\n") +
                                                def.SecondField + QStringLiteral(" =  ") + r.SecondCriteria + QStringLiteral("\r\n") +
                                                def.ThridField + QStringLiteral(" =  ") + r.ThridCriteria;
            MSG(QStringLiteral("Error in GetCriteria:\r\n") + text, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
            continue;
        }
        good.push_back(r);
    }
    BeginLoading(int(good.size()));
    Levels[0].Table->DisableControls();
    for (size_t i = 0; i < good.size(); ++i) {
        MarkUsed(0, QString(), QString(), good[i].FirstCriteria);
        StepLoading(int(i) + 1);
    }
    Levels[0].Table->EnableControls();
    EndLoading();
    Levels[0].Table->SortRecords(true);
    Refresh(0);
    auto fillLevel = [&](int level, const QString& field, const char* notFound) {
        const int index = Levels[level].FieldBox->findText(field, Qt::MatchFixedString);
        if (index <= 0) {
            MSG(QString::fromLatin1(notFound), QStringLiteral("Error!"), MB_OK);
            return false;
        }
        Levels[level].FieldBox->setCurrentIndex(index);
        FieldChanged(level);
        Levels[level].Table->DisableControls();
        for (const TAwardRow& r : good) {
            if (level == 1)
                MarkUsed(1, r.FirstCriteria, QString(), r.SecondCriteria);
            else
                MarkUsed(2, r.FirstCriteria, r.SecondCriteria, r.ThridCriteria);
        }
        Levels[level].Table->EnableControls();
        Levels[level].Table->SortRecords(true);
        Refresh(level);
        return true;
    };
    if (count >= 2 && fillLevel(1, def.SecondField, "Second criteria not found!") && count >= 3)
        fillLevel(2, def.ThridField, "Thrid criteria not found!");
    // Each table goes to its first used row.
    for (int level = 0; level < count; ++level) {
        Volga::TVolgaTable& t = *Levels[level].Table;
        const std::vector<TLevelRow> all = LevelRows(level);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].Use) {
                Levels[level].Grid->setCurrentIndex(Levels[level].Model->index(int(i), 0));
                t.SetRecNo(int(i) + 1);
                break;
            }
    }
}

bool TCreateAwardForm::ExportAward(const QString& fileName)
{
    const int used = UsedLevels();
    for (int level = 0; level < used; ++level)
        if (Levels[level].FieldBox->currentIndex() < 0) {
            MSG(QStringLiteral("Error in Award data!"), QStringLiteral("Error export Award data!"), MB_OK | MB_ICONERROR);
            return false;
        }
    TAwardDef def;
    def.FirstField = Levels[0].FieldBox->currentText();
    if (used >= 2)
        def.SecondField = Levels[1].FieldBox->currentText();
    if (used >= 3)
        def.ThridField = Levels[2].FieldBox->currentText();
    try {
        WriteAwardTextFile(fileName, def, UsedRows());
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error export Award data!"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
