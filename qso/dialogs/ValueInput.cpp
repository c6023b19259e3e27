/*
 * Asks the user for a number, a text or a file name with one shared dialog. Each Input... function
 * creates the form on the stack, loads its start value into one editor and calls runValueDialog(),
 * which hides the other two editors and runs the form modally. On OK the value comes from that
 * editor; otherwise the caller gets a defined fallback. The form has no layout: the constructor
 * and FormResize() place the widgets by hand. Enter and Escape are routed to the buttons from the
 * dialog as well as from the editors.
 */
#include "ValueInput.h"
#include "controls/FloatSpinEditZr.h"
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// A QPointer turns null by itself when the form is destroyed, so the reference cannot dangle.
QPointer<TValueInputForm>& valueInputInstance()
{
    static QPointer<TValueInputForm> form;
    return form;
}
constexpr int kMargin = 8;
constexpr int kEditorHeight = 24;
constexpr int kButtonWidth = 75, kButtonHeight = 25;

enum class TValueEditor { Float, String, FileName };

// Runs the dialog with only one editor shown; the program-wide reference
// is set while it runs.
int runValueDialog(TValueInputForm& form, TValueEditor editor, const QString& caption, const QString& prompt)
{
    // These flags also decide which editor FormShow() focuses, so they must be set before exec().
    form.ValueEdit->setVisible(editor == TValueEditor::Float);
    form.StringEdit->setVisible(editor == TValueEditor::String);
    form.FilenameEdit->setVisible(editor == TValueEditor::FileName);
    form.setWindowTitle(caption);
    form.InfoLabel->setText(prompt);
    // The label is in no layout, so it has to be sized to the new prompt by hand.
    form.InfoLabel->adjustSize();
    valueInputInstance() = &form;
    const int result = form.exec();
    valueInputInstance() = nullptr;
    // Reduces every other result to Rejected, so callers have two cases to test.
    return result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
}
}  // namespace

TFilenameEditZr::TFilenameEditZr(QWidget* parent)
    : QWidget(parent), Edit(new QLineEdit(this)), BrowseButton(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Edit, 1);
    layout->addWidget(BrowseButton);
    BrowseButton->setText(QStringLiteral("..."));
    connect(BrowseButton, &QToolButton::clicked, this, [this] {
        // OnBrowse, when set, replaces the standard file dialog. An empty answer means cancelled
        // and keeps the present name.
        const QString name = OnBrowse ? OnBrowse(FileName()) : QFileDialog::getOpenFileName(this, QString(), FileName());
        if (!name.isEmpty())
            SetFileName(name);
    });
}

QString TFilenameEditZr::FileName() const { return Edit->text(); }

void TFilenameEditZr::SetFileName(const QString& name) { Edit->setText(name); }

TValueInputForm::TValueInputForm(QWidget* parent)
    : QDialog(parent), InfoLabel(new QLabel(this)), ValueEdit(new TFloatSpinEditZr(this)), StringEdit(new QComboBox(this)),
      FilenameEdit(new TFilenameEditZr(this)), OKButton(new QPushButton(QStringLiteral("OK"), this)),
      CancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("ValueInputForm"));
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    StringEdit->setObjectName(QStringLiteral("StringEdit"));
    FilenameEdit->setObjectName(QStringLiteral("FilenameEdit"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    StringEdit->setEditable(true);
    // Typed text stays in the edit line and is not added to the list on Enter.
    StringEdit->setInsertPolicy(QComboBox::NoInsert);
    ValueEdit->SetAutoSize(false);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        // Has to come before accept(), because InputFloatValue() reads Value() as soon as exec()
        // returns.
        ValueEdit->ReadText();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Key presses go to the widget with the focus, which for the combo box is its inner line edit
    // and for the file name its Edit, so these are watched directly.
    for (QObject* editor : {static_cast<QObject*>(ValueEdit), static_cast<QObject*>(StringEdit),
                            static_cast<QObject*>(StringEdit->lineEdit()), static_cast<QObject*>(FilenameEdit->Edit)})
        editor->installEventFilter(this);

    InfoLabel->move(kMargin, kMargin);
    // Leaves room for two lines of prompt: with a font height of 16 the editors start at 8 + 32 +
    // 6 = 46, and the dialog becomes 260 x 111.
    const int editorTop = kMargin + 2 * fontMetrics().height() + 6;
    for (QWidget* editor : {static_cast<QWidget*>(ValueEdit), static_cast<QWidget*>(StringEdit),
                            static_cast<QWidget*>(FilenameEdit)})
        editor->setGeometry(kMargin, editorTop, 250, kEditorHeight);
    resize(kMargin + 250 + 2, editorTop + kEditorHeight + kMargin + kButtonHeight + kMargin);
}

TValueInputForm::~TValueInputForm()
{
    // Clears the reference only if it is this form's, so destroying another form does not
    // unregister the one running.
    if (valueInputInstance() == this)
        valueInputInstance() = nullptr;
}

void TValueInputForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TValueInputForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

// Handles keys that reach the dialog itself, for instance while a button has the focus. Going
// through click() runs the same handler as the mouse, ReadText() included.
void TValueInputForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OKButton->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TValueInputForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OKButton->click();
            // Consumes the key; otherwise the editor would handle it too and could pass it on to
            // the dialog for a second click.
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TValueInputForm::FormShow()
{
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int textWidth = StringEdit->fontMetrics().horizontalAdvance(StringEdit->currentText());
    // Widens the dialog for a long start text. With a scroll bar of 16 and an editor of 250 the
    // limit is 226; a text of 300 makes the editor 324 and the dialog 8 + 324 + 2 = 334 wide.
    if (textWidth > StringEdit->width() - scrollBar - 8) {
        StringEdit->resize(textWidth + scrollBar + 8, StringEdit->height());
        resize(StringEdit->x() + StringEdit->width() + 2, height());
    }
    // isVisibleTo() asks whether the editor would show along with the dialog, so it does not
    // depend on the dialog being on screen already.
    if (ValueEdit->isVisibleTo(this))
        ValueEdit->setFocus();
    else if (StringEdit->isVisibleTo(this))
        StringEdit->setFocus();
    else
        FilenameEdit->Edit->setFocus();
}

void TValueInputForm::FormResize()
{
    // The three editors share one left edge, so any of them could supply x(); 2 pixels stay free
    // on the right.
    const int width = this->width() - FilenameEdit->x() - 2;
    for (QWidget* editor : {static_cast<QWidget*>(ValueEdit), static_cast<QWidget*>(StringEdit),
                            static_cast<QWidget*>(FilenameEdit)})
        editor->resize(width, editor->height());
    // Buttons are placed from the bottom right corner: at 260 x 111 their top is 78, Cancel starts
    // at 177 and OK at 96.
    const int buttonsTop = height() - kMargin - kButtonHeight;
    CancelButton->setGeometry(this->width() - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    OKButton->setGeometry(CancelButton->x() - 6 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
}

// Null unless runValueDialog() is running a form.
TValueInputForm* ValueInputForm() { return valueInputInstance(); }

int InputFloatValue(const QString& caption, const QString& prompt, uint8_t decimal, double minValue, double maxValue,
                    double increment, double startValue, double cancelValue, double& value)
{
    TValueInputForm form;
    form.ValueEdit->SetDecimal(decimal);
    form.ValueEdit->SetMinValue(minValue);
    form.ValueEdit->SetMaxValue(maxValue);
    form.ValueEdit->Increment = increment;
    form.ValueEdit->SetValue(startValue);
    const int result = runValueDialog(form, TValueEditor::Float, caption, prompt);
    // Cancelling yields cancelValue, which need not be the start value, so a caller can use it as
    // a marker.
    value = result == QDialog::Accepted ? form.ValueEdit->Value() : cancelValue;
    return result;
}

int InputStringValue(const QString& caption, const QString& prompt, const QString& startText, QString& value,
                     const QStringList& list)
{
    TValueInputForm form;
    form.StringEdit->addItems(list);
    // addItems() selects the first entry of an empty combo box; this undoes it. setEditText() must
    // follow, since dropping the selection clears the text, and startText need not be in the list.
    form.StringEdit->setCurrentIndex(-1);
    form.StringEdit->setEditText(startText);
    const int result = runValueDialog(form, TValueEditor::String, caption, prompt);
    value = result == QDialog::Accepted ? form.StringEdit->currentText() : startText;
    return result;
}

int InputFileNameValue(const QString& caption, const QString& prompt, const QString& startFileName, QString& value)
{
    TValueInputForm form;
    form.FilenameEdit->SetFileName(startFileName);
    const int result = runValueDialog(form, TValueEditor::FileName, caption, prompt);
    // Cancelling hands back the start name, so value is assigned either way.
    value = result == QDialog::Accepted ? form.FilenameEdit->FileName() : startFileName;
    return result;
}
