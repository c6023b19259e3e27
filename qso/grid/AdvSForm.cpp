/*
 * Searches the log's data set from a field list and a text box. Both are turned into a find filter
 * by QuickSearchFilter, and Find passes it on to search for the first, next or previous match.
 * Typing restarts from the first match, while Enter and its modifiers choose the direction.
 */
#include "AdvSForm.h"
#include "LogGridSql.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>

TFindFilter QuickSearchFilter(const QString& item, const QString& text)
{
    TFindFilter f;
    if (item == QLatin1String("LOC"))
        f.Fields = {QStringLiteral("WWLoc")};
    else if (item == QLatin1String("RDA"))
        f.Fields = {QStringLiteral("State"), QStringLiteral("County")};
    else
        f.Fields = {item};
    // "RDA" with the text "MO-12" gives the fields State and County, in that order, and the value
    // "MO-12"; the text is passed on unsplit.
    f.Value = text;
    f.Partial = true;
    return f;
}

TAdvSForm::TAdvSForm(TLogDataModule& module, QWidget* parent) : QDialog(parent), FModule(module)
{
    setObjectName(QStringLiteral("AdvSForm"));
    setWindowTitle(QStringLiteral("Search"));
    setWindowFlags(windowFlags() | Qt::Tool);
    auto* l = new QFormLayout(this);
    FFields = new QComboBox(this);
    FFields->setObjectName(QStringLiteral("FieldComboBox"));
    FFields->addItems({"Call", "Name", "QTH", "Via", "RDA", "State", "IOTA", "Info", "LOC"});
    l->addRow(QStringLiteral("Field:"), FFields);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("StringSearchEdit"));
    l->addRow(QStringLiteral("String:"), FEdit);
    // Clearing the text searches too. Picking another field does not; it takes effect at the next
    // typing or Enter.
    connect(FEdit, &QLineEdit::textChanged, this, [this] { Find(0); });
}

void TAdvSForm::Find(int direction)
{
    TZrDataSet& ds = *FModule.LogDataSet;
    const TFindFilter f = QuickSearchFilter(FFields->currentText(), FEdit->text());
    bool found = false;
    if (direction == 0)
        found = FindFirstByFilter(ds, f);
    else {
        // The filter is stored anew before each step, so a field changed since the last search is
        // respected.
        DataSetFindFilter(ds) = f;
        found = direction > 0 ? FindNextByFilter(ds) : FindPriorByFilter(ds);
    }
    if (!found)
        MSG(QStringLiteral("Record not found!"), QStringLiteral("Error!"));
}

void TAdvSForm::keyPressEvent(QKeyEvent* event)
{
    // Shift is tested first, so Shift+Ctrl+Enter goes forward. Returning early keeps Enter from
    // QDialog, which would otherwise click a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier)
            Find(1);
        else if (event->modifiers() & Qt::ControlModifier)
            Find(-1);
        else
            Find(0);
        return;
    }
    QDialog::keyPressEvent(event);  // Esc closes
}
