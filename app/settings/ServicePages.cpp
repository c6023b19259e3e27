/*
 * Builds six pages of the settings dialog (QSL services, callbooks, QSL status, broadcast data,
 * LogCAT and digital modes) and ties their controls to keys in the ini files. Each page's Create
 * makes the widgets and records a binding per key, Load fills the widgets from the files, and
 * Store writes back the bindings that belong to the current step of the OK pass. Create must run
 * first because it fills the binding list, and Load must run before Store because Store writes
 * whatever the widgets show. Values that don't fit a single widget, such as the callbook queue and
 * the waterfall speed, are handled by the page itself. The free functions at the end hold the
 * shared key lists and the rules for list moves and linked check boxes.
 */
#include "ServicePages.h"
#include "SecretKeyring.h"
#include "SelectFolder.h"
#include "SetupPage.h"
#include "callbooks/CDCallbooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/BroadcastDataServer.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// Which file a key lives in.
enum class TKeyPlace { Main, View, QSLService, MMVari };

// Ties one widget to one ini key. The helper methods fill it by position in a braced list, so a
// change in the order of the fields must be repeated in Check, Edit, Spin and Combo.
struct TKeyBinding {
    TKeyPlace Place;
    // The only step of the OK pass at which this key is written; loading ignores it.
    TSetupStoreStep Step;
    QString Section;
    QString Key;
    // Not owned here: the widget belongs to its Qt parent, and its real class decides how the
    // value is read and written.
    QWidget* Widget;
    // Serves three kinds of widget: 0 or 1 for a check box, the number for a spin box, the item
    // index for a fixed combo box.
    int IntDefault = 0;
    // Used by line edits and editable combo boxes; a protected edit is read without it.
    QString TextDefault;
    bool Protected = false;
};

// The folder and the relative path are simply joined, so DataFolder() has to end with a separator.
QString MMVariFileName(TSetupContext& context)
{
    return context.DataFolder() + QStringLiteral("INI/MMVARI_Kavro.ini");
}

// The flag itself is read from the main file whichever file it selects, since it must be known
// before the QSL-service file can be chosen. A missing key means the main file.
bool QSLServiceInView(TZrIniFile& mainIni)
{
    return mainIni.ReadBool(QStringLiteral("QSLService"), QStringLiteral("SaveInView"), false);
}

// A page whose controls are bound to keys: loads them all at show and
// writes each at its step of the OK pass.
class TKeyedPage : public TSetupPage {
public:
    // Reads the bindings in the order in which Create added them, which matters where one control
    // changes another. The engine's file is opened at the first binding that needs it, shared by
    // the later ones and closed on return.
    void Load(TSetupContext& context) override
    {
        std::unique_ptr<TZrIniFile> mmvari;
        for (const TKeyBinding& b : FBindings)
            LoadBinding(b, FileFor(b.Place, context, mmvari));
    }

    // Called once for each step; bindings of other steps are passed over, so one page can write
    // its keys at several points of the OK pass. FileFor is evaluated only for a matching binding,
    // so the engine's file isn't opened at a step that doesn't use it.
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        std::unique_ptr<TZrIniFile> mmvari;
        for (const TKeyBinding& b : FBindings)
            if (b.Step == step)
                StoreBinding(b, FileFor(b.Place, context, mmvari));
        // Still null when no binding of this step lives in the engine's file. This file is local
        // to the call, so it has to be saved here, before it is destroyed; the main and view files
        // belong to the context and aren't saved by this method.
        if (mmvari)
            mmvari->SaveIfChanged();
    }

protected:
    // The QSL-service file in force (the service page overrides it at OK).
    virtual TZrIniFile& QSLServiceFile(TSetupContext& context)
    {
        // Looks the flag up anew at each call, so the answer follows the main file as it stands at
        // that moment.
        return QSLServiceInView(context.MainIni()) ? context.ViewIni() : context.MainIni();
    }

    // Maps a place to an open file. The caller owns `mmvari`, so the reference returned for that
    // place is valid only as long as the caller's pointer lives; passing the same pointer again
    // reuses the file already opened.
    TZrIniFile& FileFor(TKeyPlace place, TSetupContext& context, std::unique_ptr<TZrIniFile>& mmvari)
    {
        switch (place) {
        case TKeyPlace::Main:
            return context.MainIni();
        case TKeyPlace::View:
            return context.ViewIni();
        case TKeyPlace::QSLService:
            return QSLServiceFile(context);
        case TKeyPlace::MMVari:
            break;
        }
        // The engine's own file: opened for the read or the write and freed at once.
        if (!mmvari)
            mmvari = std::make_unique<TZrIniFile>(MMVariFileName(context));
        return *mmvari;
    }

    // Puts one stored value, or its default, into the widget. The class of the widget picks the
    // ini type; a widget of a class not tested here is left untouched without any error.
    static void LoadBinding(const TKeyBinding& b, TZrIniFile& ini)
    {
        if (auto* check = qobject_cast<QCheckBox*>(b.Widget)) {
            check->setChecked(ini.ReadBool(b.Section, b.Key, b.IntDefault != 0));
        } else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget)) {
            // QSpinBox clamps to its range: with a range of 1 to 7, a stored 12 shows as 7, and 7
            // is what a later store writes.
            spin->setValue(ini.ReadInteger(b.Section, b.Key, b.IntDefault));
        } else if (auto* combo = qobject_cast<QComboBox*>(b.Widget)) {
            if (combo->isEditable()) {
                const QString text = ini.ReadString(b.Section, b.Key, b.TextDefault);
                // Must come before the edit text is set: selecting an index replaces the text, and
                // the -1 for an unknown name clears it. A stored port that is no longer in the
                // list therefore still appears as typed.
                combo->setCurrentIndex(combo->findText(text));
                combo->setEditText(text);
            } else {
                const int index = ini.ReadInteger(b.Section, b.Key, b.IntDefault);
                // An index outside the list selects nothing instead of a wrong item. With four
                // items, a stored 3 picks the last one and a stored 4 gives -1.
                combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(b.Widget)) {
            // Protected values go through the secret-aware reader, so the edit gets the value it
            // returns and not the raw text of the key.
            edit->setText(b.Protected ? ReadProtectedIniString(ini, b.Section, b.Key)
                                      : ini.ReadString(b.Section, b.Key, b.TextDefault));
        }
    }

    // The mirror of LoadBinding and it must test the same classes with the same ini types, or a
    // value would be written in a form the next load can't read.
    static void StoreBinding(const TKeyBinding& b, TZrIniFile& ini)
    {
        if (auto* check = qobject_cast<QCheckBox*>(b.Widget)) {
            ini.WriteBool(b.Section, b.Key, check->isChecked());
        } else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget)) {
            ini.WriteInteger(b.Section, b.Key, spin->value());
        } else if (auto* combo = qobject_cast<QComboBox*>(b.Widget)) {
            // The editable flag decides between text and index in both directions. Making an
            // existing fixed box editable would change the meaning of the key from an item number
            // to a name. A fixed box without a selection writes -1, which loads as no selection
            // again.
            if (combo->isEditable())
                ini.WriteString(b.Section, b.Key, combo->currentText());
            else
                ini.WriteInteger(b.Section, b.Key, combo->currentIndex());
        } else if (auto* edit = qobject_cast<QLineEdit*>(b.Widget)) {
            if (b.Protected)
                WriteProtectedIniString(ini, b.Section, b.Key, edit->text());
            else
                ini.WriteString(b.Section, b.Key, edit->text());
        }
    }

    // Gives each bound control an object name made from its key, for example "eQSL" + "Login" +
    // "Edit" = "eQSLLoginEdit". The section is included because keys such as Password occur in
    // several sections.
    static QString Name(const QString& section, const QString& key, const char* kind)
    {
        return section + key + QLatin1String(kind);
    }

    // Accepts any layout, so a box can go into a column or a form; in a form it takes a row of its
    // own in the field column. The default is kept as 1 or 0 in the binding and isn't shown until
    // Load runs.
    QCheckBox* Check(QLayout* layout, TKeyPlace place, TSetupStoreStep step, const QString& section, const QString& key,
                     const QString& caption, bool defaultValue)
    {
        auto* box = new QCheckBox(caption);
        box->setObjectName(Name(section, key, "CheckBox"));
        layout->addWidget(box);
        FBindings.push_back({place, step, section, key, box, defaultValue ? 1 : 0, {}, false});
        return box;
    }

    // A protected edit differs in two ways: it shows dots while typing, and its binding sends the
    // value through the protected read and write functions. Both come from the one flag, so they
    // can't get out of step.
    QLineEdit* Edit(QFormLayout* form, TKeyPlace place, TSetupStoreStep step, const QString& section, const QString& key,
                    const QString& caption, const QString& defaultValue = QString(), bool isProtected = false)
    {
        auto* edit = new QLineEdit;
        edit->setObjectName(Name(section, key, "Edit"));
        if (isProtected)
            edit->setEchoMode(QLineEdit::Password);
        form->addRow(caption, edit);
        FBindings.push_back({place, step, section, key, edit, 0, defaultValue, isProtected});
        return edit;
    }

    // The range is set before any value is loaded, because the default range of QSpinBox, 0 to 99,
    // would cut larger stored numbers.
    QSpinBox* Spin(QFormLayout* form, TKeyPlace place, TSetupStoreStep step, const QString& section, const QString& key,
                   const QString& caption, int minimum, int maximum, int defaultValue, int stepSize = 1)
    {
        auto* spin = new QSpinBox;
        spin->setObjectName(Name(section, key, "SpinEdit"));
        spin->setRange(minimum, maximum);
        spin->setSingleStep(stepSize);
        form->addRow(caption, spin);
        FBindings.push_back({place, step, section, key, spin, defaultValue, {}, false});
        return spin;
    }

    // For a fixed box `defaultIndex` is the default and `defaultText` is ignored; for an editable
    // box it is the other way round. The items of a fixed box are stored by position, so inserting
    // one in the middle would shift the meaning of stored numbers.
    QComboBox* Combo(QFormLayout* form, TKeyPlace place, TSetupStoreStep step, const QString& section, const QString& key,
                     const QString& caption, const QStringList& items, int defaultIndex, bool editable = false,
                     const QString& defaultText = QString())
    {
        auto* combo = new QComboBox;
        combo->setObjectName(Name(section, key, "ComboBox"));
        combo->addItems(items);
        combo->setEditable(editable);
        form->addRow(caption, combo);
        FBindings.push_back({place, step, section, key, combo, defaultIndex, defaultText, false});
        return combo;
    }

    // The page's column of controls, scrolled inside the sheet.
    static QVBoxLayout* Column(QWidget* sheet)
    {
        auto* outer = new QVBoxLayout(sheet);
        auto* scroll = new QScrollArea;
        // The content widget is still empty when it is handed to the scroll area. Being resizable
        // lets the area fit it to the controls that are added later through the returned layout.
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        scroll->setWidget(content);
        outer->addWidget(scroll);
        return new QVBoxLayout(content);
    }

    // A captioned group at the end of `column`, its controls in rows.
    static QFormLayout* Group(QVBoxLayout* column, const QString& caption)
    {
        auto* box = new QGroupBox(caption);
        column->addWidget(box);
        return new QFormLayout(box);
    }

    // Filled by the helper methods during Create and only read afterwards. Its order is the order
    // of loading and storing. Calling Create again would add a second set of bindings.
    std::vector<TKeyBinding> FBindings;
};

// ---- LoTW/eQSL/HRDLog ----

struct TServiceKeyRow {
    const char* Section;
    const char* Key;
    const char* Caption;
    bool Protected;
};

// One row per text field of the service page. The table is also the source of ServiceKeys and
// ProtectedServiceKeys, so setting the last column hides the field, protects its value and adds
// the key to the protected list together.
const TServiceKeyRow kServiceTexts[] = {
    {"LoTW", "Call", "Callsign:", false},          {"LoTW", "Password", "Password:", true},
    {"LoTW", "LocationName", "Station Location:", false}, {"LoTW", "TQSLPassword", "TQSL password:", true},
    {"eQSL", "Login", "Login:", false},            {"eQSL", "Password", "Password:", true},
    {"eQSL", "QTHNickname", "QTH Nickname:", false}, {"eQSL", "QSLMSG", "QSLMSG:", false},
    {"HRDlog", "Login", "Call:", false},           {"HRDlog", "Password", "Code:", true},
    {"HamQTH", "Login", "Login:", false},          {"HamQTH", "Password", "Password:", true},
    {"ClubLog", "Call", "Call:", false},           {"ClubLog", "Password", "Password:", true},
    {"ClubLog", "EMail", "E-mail:", false},        {"QRZCOM", "Login", "Login:", false},
    {"QRZCOM", "Password", "Password:", true},     {"QRZCOM", "KEY", "KEY for log upload:", true},
    {"QRZRU", "Login", "Login:", false},           {"QRZRU", "Password", "Password:", true},
};

struct TServiceBoolRow {
    const char* Section;
    const char* Key;
    const char* Caption;
    bool Default;
};

// The tick boxes of the same page, placed below the text fields of their section. They live in the
// same file as those fields and are part of ServiceKeys.
const TServiceBoolRow kServiceBools[] = {
    {"eQSL", "AutoSend", "Send QSO to eQSL after save", false},
    {"eQSL", "ShowInfo", "Show info window", true},
    {"HRDlog", "AutoSend", "Send QSO to HRDlog after save", false},
    {"HRDlog", "ShowInfo", "Show info window", true},
    {"ClubLog", "AutoSend", "Send QSO to ClubLog after save", false},
    {"ClubLog", "ShowInfo", "Show info window", true},
    {"QRZCOM", "AutoSend", "Send QSO to QRZ.COM after save", false},
    {"QRZCOM", "ShowInfo", "Show info window", true},
};

// The help page of the Russian callbook's XML interface.
const QString QRZRUXMLHelpURL = QStringLiteral("https://www.qrz.ru/help/api/xml");

// The order of the groups on the page. The names are compared exactly, case included, with the
// Section column of both tables; a row whose section isn't listed here would get no control,
// though its key would still be in the key lists.
const char* const kServiceGroups[] = {"LoTW", "eQSL", "HRDlog", "HamQTH", "ClubLog", "QRZCOM", "QRZRU"};

// The page for the QSL and callbook services. Its keys live in either the main or the view file,
// and the tick box that selects the file is on this same page, so during a store the choice must
// come from the box and not from a fixed place.
class TServicePage : public TKeyedPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        QVBoxLayout* column = Column(sheet);
        FNotice = new QLabel;
        FNotice->setObjectName(QStringLiteral("NoKeyringLabel"));
        FNotice->setWordWrap(true);
        column->addWidget(FNotice);
        // Deliberately has no binding: the flag must be written before the other keys of the page,
        // which Store does by hand.
        FSaveInView = new QCheckBox(QStringLiteral("Save data of QSL-service in View"));
        FSaveInView->setObjectName(QStringLiteral("SaveInViewCheckBox"));
        column->addWidget(FSaveInView);
        for (const char* group : kServiceGroups) {
            const QString section = QString::fromLatin1(group);
            auto* box = new QGroupBox(section == QLatin1String("LoTW") ? QStringLiteral("LoTW web-site") : section);
            box->setObjectName(section + QStringLiteral("GroupBox"));
            auto* form = new QFormLayout(box);
            // Goes through the whole table for each group and takes the matching rows, so within a
            // group the fields follow the order of the table.
            for (const TServiceKeyRow& r : kServiceTexts)
                if (section == QLatin1String(r.Section))
                    Edit(form, TKeyPlace::QSLService, TSetupStoreStep::QSLServices, section, QString::fromLatin1(r.Key),
                         QString::fromLatin1(r.Caption), QString(), r.Protected);
            if (section == QLatin1String("HRDlog"))
                form->addRow(new QLabel(QStringLiteral("Not for Web-site password!")));
            if (section == QLatin1String("QRZRU")) {
                // The label with the interface's help address opens it.
                auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QRZRUXMLHelpURL));
                link->setObjectName(QStringLiteral("QRZRUHelpLabel"));
                link->setTextFormat(Qt::RichText);
                QObject::connect(link, &QLabel::linkActivated, link, [](const QString& url) { OpenSetupURL(url); });
                form->addRow(new QLabel(QStringLiteral("XML password! Not forum! Click label to go:")), link);
            }
            for (const TServiceBoolRow& r : kServiceBools)
                if (section == QLatin1String(r.Section))
                    Check(form, TKeyPlace::QSLService, TSetupStoreStep::QSLServices, section,
                          QString::fromLatin1(r.Key), QString::fromLatin1(r.Caption), r.Default);
            column->addWidget(box);
        }
        column->addStretch();
    }

    void Load(TSetupContext& context) override
    {
        // Shows the stored flag. With FStoring off, the base class reads the keys from the file
        // this same flag names, so the box and the fields agree.
        FSaveInView->setChecked(QSLServiceInView(context.MainIni()));
        FStoring = false;
        TKeyedPage::Load(context);
        // The notice needs both conditions: the store is open, yet no keyring is available. While
        // the store isn't open the label stays empty and hidden.
        const bool notice = SecretStore().IsOpen() && !SecretStore().KeyringAvailable();
        FNotice->setText(notice ? NoKeyringNotice() : QString());
        FNotice->setVisible(notice);
    }

    // Acts at a single step, the one all bindings of this page carry. The tick box decides where
    // the keys go: ticked, they are written to the view file and the main file is then checked for
    // plain secrets; unticked, the two files change places.
    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        if (step == TSetupStoreStep::QSLServices) {
            // The flag first, then the file in force, then the keys into it.
            context.MainIni().WriteBool(QStringLiteral("QSLService"), QStringLiteral("SaveInView"), FSaveInView->isChecked());
            // Makes QSLServiceFile follow the tick box for the length of the base call only; a
            // later load goes by the stored flag again.
            FStoring = true;
            TKeyedPage::Store(step, context);
            FStoring = false;
            ProtectPlainValues(FSaveInView->isChecked() ? context.MainIni() : context.ViewIni());
        }
    }

protected:
    // Overrides the choice of file for the bindings of this page. FileFor in the base class calls
    // it for each QSL-service key.
    TZrIniFile& QSLServiceFile(TSetupContext& context) override
    {
        if (FStoring)
            return FSaveInView->isChecked() ? context.ViewIni() : context.MainIni();
        return TKeyedPage::QSLServiceFile(context);
    }

private:
    // The other file keeps its copies; a plain secret there becomes a
    // reference to the same value.
    static void ProtectPlainValues(TZrIniFile& other)
    {
        // Each name has the form "Section/Key", so "LoTW/Password" splits into "LoTW" and
        // "Password".
        for (const QString& name : ProtectedServiceKeys()) {
            const QString section = name.section(QLatin1Char('/'), 0, 0);
            const QString key = name.section(QLatin1Char('/'), 1);
            // Empty values and values already in protected form are left alone, so running this at
            // each OK rewrites only what is still plain.
            const QString stored = other.ReadString(section, key, QString());
            if (!stored.isEmpty() && !IsProtectedIniValue(stored))
                WriteProtectedIniString(other, section, key, stored);
        }
    }

    QCheckBox* FSaveInView = nullptr;
    QLabel* FNotice = nullptr;
    // True only while Store writes the keys; it tells QSLServiceFile whether to trust the tick box
    // or the stored flag.
    bool FStoring = false;
};

// ---- Callbooks ----

class TCallbookPage : public TKeyedPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        QVBoxLayout* column = Column(sheet);
        const QString cb = QStringLiteral("CallBook");
        const auto step = TSetupStoreStep::Callbooks;
        QFormLayout* inetForm = Group(column, QStringLiteral("Internet"));
        // Each row yields two controls, a tick box for the service and a spin box for its search
        // interval, so both stay next to each other in the form.
        const struct {
            const char* Insert;
            const char* Caption;
            const char* Interval;
        } services[] = {{"InsertDataFromQRZCOM", "Insert data from QRZ.COM", "QRZCOMSearchInterval"},
                        {"InsertDataFromQRZRU", "Insert data from QRZ.RU", "QRZRUSearchInterval"},
                        {"InsertDataFromHamQTH", "Insert data form HamQTH", "HamQTHSearchInterval"},
                        {"InsertDataFromeQSLSearch", "Insert data from eQSL", "eQSLSearchInterval"}};
        for (const auto& s : services) {
            Check(inetForm, TKeyPlace::Main, step, cb, QString::fromLatin1(s.Insert), QString::fromLatin1(s.Caption), false);
            Spin(inetForm, TKeyPlace::Main, step, cb, QString::fromLatin1(s.Interval), QStringLiteral("Search interval, ms."), 0,
                 10000, 0, 100);
        }
        Check(inetForm, TKeyPlace::Main, step, cb, QStringLiteral("UseInetQueue"), QStringLiteral("Use Queue"), false);
        // Not a binding, because the value is an ordered list; Load and Store of this page handle
        // it apart from the keyed controls.
        FQueue = new QListWidget;
        FQueue->setObjectName(QStringLiteral("InetQueueListBox"));
        auto* up = new QPushButton(QStringLiteral("Up"));
        up->setObjectName(QStringLiteral("InetQueueUpButton"));
        auto* down = new QPushButton(QStringLiteral("Down"));
        down->setObjectName(QStringLiteral("InetQueueDownButton"));
        // The list is the context object of both connections, so they end when it is destroyed.
        QObject::connect(up, &QPushButton::clicked, FQueue, [this] { Move(-1); });
        QObject::connect(down, &QPushButton::clicked, FQueue, [this] { Move(1); });
        auto* queueRow = new QHBoxLayout;
        queueRow->addWidget(FQueue);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(up);
        buttons->addWidget(down);
        buttons->addStretch();
        queueRow->addLayout(buttons);
        inetForm->addRow(queueRow);

        QFormLayout* localForm = Group(column, QStringLiteral("Local callbooks"));
        QLineEdit* qrzPath = Edit(localForm, TKeyPlace::Main, step, cb, QStringLiteral("QRZPath"),
                                  QStringLiteral("QRZ callbook path:"), QStringLiteral("C:\\CALLBK"));
        AddBrowse(localForm, qrzPath, QStringLiteral("QRZBrowseButton"));
        Check(localForm, TKeyPlace::Main, step, cb, QStringLiteral("InsertDataFromQRZCallbook"),
              QStringLiteral("Insert data from QRZ callbook"), false);
        QLineEdit* racPath = Edit(localForm, TKeyPlace::Main, step, cb, QStringLiteral("RACPath"),
                                  QStringLiteral("RAC callbook path:"), QStringLiteral("E:"));
        AddBrowse(localForm, racPath, QStringLiteral("RACBrowseButton"));
        auto* racTest = new QPushButton(QStringLiteral("Test RAC callbook"));
        racTest->setObjectName(QStringLiteral("RACDataBaseButton"));
        // Takes the path from the edit at the moment of the click, so a path can be tested before
        // OK stores it.
        QObject::connect(racTest, &QPushButton::clicked, racTest, [racPath] { CheckRACDatabase(racPath->text()); });
        localForm->addRow(racTest);
        Check(localForm, TKeyPlace::Main, step, cb, QStringLiteral("InsertDataFromRACCallbook"),
              QStringLiteral("Insert data from RAC callbook"), false);
        Check(localForm, TKeyPlace::Main, step, cb, QStringLiteral("InsertDataFromRICCallbook"),
              QStringLiteral("Insert data from RIC callbook"), false);
        Check(column, TKeyPlace::Main, step, cb, QStringLiteral("ReplaceInfo"), QStringLiteral("Replace info"), false);
        column->addStretch();
    }

    void Load(TSetupContext& context) override
    {
        TKeyedPage::Load(context);
        QStringList stored;
        // A missing or incomplete list is replaced by InetQueueShown, so the box shows a full
        // queue even on the first run.
        context.MainIni().ReadList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), stored);
        FQueue->clear();
        FQueue->addItems(InetQueueShown(stored));
    }

    void Store(TSetupStoreStep step, TSetupContext& context) override
    {
        TKeyedPage::Store(step, context);
        // The base call filters by step itself; the queue has no binding, so it needs this test or
        // it would be written at each step of the OK pass.
        if (step != TSetupStoreStep::Callbooks)
            return;
        QStringList shown;
        // Reads the rows from top to bottom, which makes the order on screen the stored order.
        for (int i = 0; i < FQueue->count(); ++i)
            shown << FQueue->item(i)->text();
        context.MainIni().WriteList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), shown);
    }

private:
    // Moves the selected entry one place up (-1) or down (+1). The texts are copied out,
    // MoveListEntry changes the copy, and the list box is rebuilt from it.
    void Move(int delta)
    {
        QStringList list;
        for (int i = 0; i < FQueue->count(); ++i)
            list << FQueue->item(i)->text();
        // A current row may exist without being selected, so both are checked. Without a selection
        // the row is -1, MoveListEntry gives -1 back, and the method returns without touching the
        // list.
        const int row = FQueue->currentItem() && FQueue->currentItem()->isSelected() ? FQueue->currentRow() : -1;
        const int moved = MoveListEntry(list, row, delta);
        if (moved == row)
            return;
        FQueue->clear();
        FQueue->addItems(list);
        // Clearing the list dropped the selection; selecting the moved entry lets repeated clicks
        // carry it further.
        FQueue->setCurrentRow(moved);
    }

    static void AddBrowse(QFormLayout* form, QLineEdit* edit, const QString& name)
    {
        auto* browse = new QPushButton(QStringLiteral("Browse"));
        browse->setObjectName(name);
        // The current text is passed both as the start folder and as the default, so cancelling
        // the chooser puts back the same text. The edit is the context object, which ends the
        // connection when it is destroyed.
        QObject::connect(browse, &QPushButton::clicked, edit, [edit] {
            edit->setText(SelectFolder(QStringLiteral("Select folder"), edit->text(), edit->text()));
        });
        form->addRow(QString(), browse);
    }

    QListWidget* FQueue = nullptr;
};

// ---- QSL status ----

class TQSLStatusPage : public TKeyedPage {
public:
    // Creates two columns of tick boxes, one for received and one for sent marks. Loading and
    // storing need nothing beyond the base class, since each box is a plain binding in the main
    // file.
    void Create(QWidget* sheet, TSetupContext&) override
    {
        auto* row = new QHBoxLayout;
        Column(sheet)->addLayout(row);
        auto* received = new QGroupBox(QStringLiteral("QSL received"));
        received->setObjectName(QStringLiteral("QSLReceivedGroupBox"));
        auto* sent = new QGroupBox(QStringLiteral("QSL sent"));
        sent->setObjectName(QStringLiteral("QSLSentGroupBox"));
        auto* r = new QVBoxLayout(received);
        auto* s = new QVBoxLayout(sent);
        const QString sec = QStringLiteral("QSLStatus");
        const auto step = TSetupStoreStep::QSLStatus;
        const struct {
            const char* Key;
            const char* Caption;
            bool Default;
        } receivedKeys[] = {{"PaperQSLR", "Paper QSL", true}, {"LoTWQSLR", "LoTW", false}, {"eQSLR", "eQSL", false},
                            {"ClublogR", "Clublog", false},    {"HamlogR", "Hamlog", false}, {"QSOVerified", "QSO verified", false}},
          sentKeys[] = {{"PaperQSLS", "Paper QSL", true}, {"LoTWQSLS", "LoTW", false},  {"eQSLS", "eQSL", false},
                        {"ClublogS", "Clublog", false},    {"HamlogS", "Hamlog", false}, {"QSLRequest", "QSL Requested", false}};
        for (const auto& k : receivedKeys)
            Check(r, TKeyPlace::Main, step, sec, QString::fromLatin1(k.Key), QString::fromLatin1(k.Caption), k.Default);
        // Ten more received marks with computed keys, from User11QSLR to User20QSLR. The number is
        // part of the key, so changing the bounds adds or drops keys in the file.
        for (int i = 11; i <= 20; ++i)
            Check(r, TKeyPlace::Main, step, sec, QStringLiteral("User%1QSLR").arg(i), QStringLiteral("User%1").arg(i), false);
        for (const auto& k : sentKeys)
            Check(s, TKeyPlace::Main, step, sec, QString::fromLatin1(k.Key), QString::fromLatin1(k.Caption), k.Default);
        r->addStretch();
        s->addStretch();
        row->addWidget(received);
        row->addWidget(sent);
    }
};

// ---- Broadcast Data ----

QStringList ListenInterfaceItems()
{
    // The setting stores the position in this list, so the order is fixed: 0 is any interface, 1
    // localhost, 2 the Ethernet address. The last text is built at each call from the address
    // found at that moment.
    return {QStringLiteral("Any (0.0.0.0)"), QStringLiteral("Localhost (127.0.0.1)"),
            QStringLiteral("Ethernet (") + GetLocalIPAddress() + QStringLiteral(")")};
}

// The page for sending and receiving broadcast data. Besides its bindings it keeps the interface
// text up to date and marks entries of the allowed senders that can't be used.
class TBroadcastPage : public TKeyedPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        QVBoxLayout* column = Column(sheet);
        const QString sec = QStringLiteral("BroadcastData");
        const auto step = TSetupStoreStep::BroadcastData;
        QFormLayout* n1mmForm = Group(column, QStringLiteral("Send (N1MM format)"));
        // Each kind of message has its own flag, address and port, so the three can go to
        // different receivers; the loop makes all three controls from one row.
        const struct {
            const char* Flag;
            const char* Caption;
            const char* Address;
            const char* Port;
        } sends[] = {{"Radio_Send_N1MM", "Radio", "RadioAddress_Send_N1MM", "RadioPort_Send_N1MM"},
                     {"Contact_Send_N1MM", "Contact", "ContactAddress_Send_N1MM", "ContactPort_Send_N1MM"},
                     {"Spot_Send_N1MM", "Spots", "SpotAddress_Send_N1MM", "SpotPort_Send_N1MM"}};
        for (const auto& s : sends) {
            Check(n1mmForm, TKeyPlace::Main, step, sec, QString::fromLatin1(s.Flag), QString::fromLatin1(s.Caption), false);
            Edit(n1mmForm, TKeyPlace::Main, step, sec, QString::fromLatin1(s.Address), QStringLiteral("IP address"),
                 QStringLiteral("127.0.0.1"));
            Spin(n1mmForm, TKeyPlace::Main, step, sec, QString::fromLatin1(s.Port), QStringLiteral("Port"), 1, 999999, 12060);
        }
        QFormLayout* adifForm = Group(column, QStringLiteral("Send (ADIF format)"));
        Check(adifForm, TKeyPlace::Main, step, sec, QStringLiteral("Contact_Send_ADIF"), QStringLiteral("Contact"), false);
        Edit(adifForm, TKeyPlace::Main, step, sec, QStringLiteral("ContactAddress_Send_ADIF"), QStringLiteral("IP address"),
             QStringLiteral("127.0.0.1"));
        Spin(adifForm, TKeyPlace::Main, step, sec, QStringLiteral("ContactPort_Send_ADIF"), QStringLiteral("Port"), 1, 999999,
             2237);
        QFormLayout* receiveForm = Group(column, QStringLiteral("Receive"));
        Check(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Radio_Receive_N1MM"), QStringLiteral("Radio (N1MM format)"), false);
        Check(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Contact_Receive_N1MM"), QStringLiteral("Contact (N1MM format)"), false);
        Check(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Spot_Receive_N1MM"), QStringLiteral("Spots (N1MM format)"), false);
        Check(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Contact_Receive_ADIF"), QStringLiteral("Contact (ADIF format)"), false);
        // This computer only unless chosen otherwise: the receiver reads it so.
        FInterface = Combo(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Receive_ListenInterface"),
                           QStringLiteral("Interface"), ListenInterfaceItems(), 1);
        Spin(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Receive_Port"), QStringLiteral("Port"), 1, 999999, 12060);
        FAllowed = Edit(receiveForm, TKeyPlace::Main, step, sec, QStringLiteral("Receive_AllowedHosts"),
                        QStringLiteral("Allowed senders"));
        FAllowed->setToolTip(QStringLiteral("Addresses and subnets separated by commas (192.168.1.0/24); empty: any sender"));
        FAllowedNote = new QLabel;
        FAllowedNote->setObjectName(QStringLiteral("AllowedHostsNoteLabel"));
        receiveForm->addRow(QString(), FAllowedNote);
        // Checks at each keystroke, so the mark appears while the operator types and not first at
        // OK.
        QObject::connect(FAllowed, &QLineEdit::textChanged, FAllowed, [this] { MarkAllowed(); });
        column->addStretch();
    }

    void Load(TSetupContext& context) override
    {
        const QStringList items = ListenInterfaceItems();
        // The local address may have changed since Create, so the text of the third item is
        // renewed at each load. The stored index isn't affected by this.
        FInterface->setItemText(2, items[2]);
        TKeyedPage::Load(context);
        // Needed in addition to the signal: setting an edit to the text it already holds emits no
        // textChanged, and the mark would then not be refreshed.
        MarkAllowed();
    }

private:
    // Colours the field and lists the entries that InvalidAllowedHosts rejects. It only informs;
    // the text is stored as typed. An empty style sheet takes the colour away once the text is in
    // order.
    void MarkAllowed()
    {
        const QStringList invalid = InvalidAllowedHosts(FAllowed->text());
        FAllowed->setStyleSheet(invalid.isEmpty() ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
        FAllowedNote->setText(invalid.isEmpty() ? QString()
                                                : QStringLiteral("Not an address or subnet (admits nobody): ") +
                                                      invalid.join(QStringLiteral(", ")));
    }

    // Kept so that Load can renew the item with the local address.
    QComboBox* FInterface = nullptr;
    QLineEdit* FAllowed = nullptr;
    QLabel* FAllowedNote = nullptr;
};

// ---- LogCAT ----

class TLogCATPage : public TKeyedPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        QVBoxLayout* column = Column(sheet);
        // Lives in the main file and is written at the port-list step, whereas the other keys of
        // this page go to the view file at the LogCAT step.
        FAutoCOM = Check(column, TKeyPlace::Main, TSetupStoreStep::ComPortList, QStringLiteral("AutoCOMList"),
                         QStringLiteral("AutoCOM"), QStringLiteral("Auto COM-ports list"), true);
        const auto step = TSetupStoreStep::LogCAT;
        QFormLayout* catForm = Group(column, QStringLiteral("LogCAT Setup"));
        const QString catSec = QStringLiteral("LogCATSetup");
        Check(catForm, TKeyPlace::View, step, catSec, QStringLiteral("UseLogCAT"), QStringLiteral("Use LogCAT (TS-870 protocol)"), false);
        // Created without items, since the ports are listed only at load. It is editable and so
        // stores the port's name rather than its position, which would shift as ports come and go.
        FPorts << Combo(catForm, TKeyPlace::View, step, catSec, QStringLiteral("COMPort"), QStringLiteral("Port:"), {}, 0, true);
        // The default 6 is an index into LogCATBaudRates, counted from 0, and stands for "9600".
        Combo(catForm, TKeyPlace::View, step, catSec, QStringLiteral("BaudRate"), QStringLiteral("BaudRate:"), LogCATBaudRates(), 6);
        Combo(catForm, TKeyPlace::View, step, catSec, QStringLiteral("OperateRadio"), QStringLiteral("Operate"),
              {QStringLiteral("Active Radio"), QStringLiteral("Radio 1"), QStringLiteral("Radio 2")}, 0);
        QFormLayout* pttForm = Group(column, QStringLiteral("LogPTT Setup"));
        const QString pttSec = QStringLiteral("LogPTTSetup");
        Check(pttForm, TKeyPlace::View, step, pttSec, QStringLiteral("UseLogPTT"), QStringLiteral("Use LogPTT"), false);
        FPorts << Combo(pttForm, TKeyPlace::View, step, pttSec, QStringLiteral("COMPort"), QStringLiteral("Port:"), {}, 0, true);
        Combo(pttForm, TKeyPlace::View, step, pttSec, QStringLiteral("Control"), QStringLiteral("PTT Control:"),
              {QStringLiteral("RTS"), QStringLiteral("DTR")}, 0);
        column->addStretch();
    }

    void Load(TSetupContext& context) override
    {
        // The port boxes are filled before the stored names are selected.
        QStringList ports;
        // Uses the stored flag, because the tick box hasn't been loaded yet. The default has to
        // match the one given to the box in Create.
        GetComPortsList(ports, context.MainIni().ReadBool(QStringLiteral("AutoCOMList"), QStringLiteral("AutoCOM"), true));
        for (QComboBox* box : FPorts) {
            // Emptied first, as the page can be loaded again and the ports would otherwise be
            // listed twice.
            box->clear();
            box->addItems(ports);
        }
        TKeyedPage::Load(context);
    }

private:
    QCheckBox* FAutoCOM = nullptr;
    // Both port boxes, so that Load can give them the same list.
    QList<QComboBox*> FPorts;
};

// ---- Digital setup ----

class TDigitalPage : public TKeyedPage {
public:
    void Create(QWidget* sheet, TSetupContext&) override
    {
        QVBoxLayout* column = Column(sheet);
        const QString sec = QStringLiteral("DigitalSetup");
        const auto step = TSetupStoreStep::DigitalSetup;
        auto* form = new QFormLayout;
        column->addLayout(form);
        FEngine = Combo(form, TKeyPlace::View, step, sec, QStringLiteral("DigitalEngine"), QStringLiteral("Engine:"),
                        {QStringLiteral("MMVari"), QStringLiteral("MMTTY"), QStringLiteral("Fldigi"), QStringLiteral("SDC")}, 0);
        // The caption is fetched from the form so that ShowSDCPort can hide it with the field;
        // hiding the spin box alone would leave its label standing.
        FSDCPort = Spin(form, TKeyPlace::View, step, sec, QStringLiteral("SDCPort"), QStringLiteral("SDC server port:"), 1, 65535, 40100);
        FSDCLabel = form->labelForField(FSDCPort);
        Edit(form, TKeyPlace::View, step, sec, QStringLiteral("BeforeOpen"), QStringLiteral("Send command before open window:"));
        Edit(form, TKeyPlace::View, step, sec, QStringLiteral("AfterClose"), QStringLiteral("Send command after close window:"));
        Edit(form, TKeyPlace::View, step, sec, QStringLiteral("CommandDeliver"), QStringLiteral("Command deliver:"));
        FBoxes.NotChangeTrxMode = Check(column, TKeyPlace::View, step, sec, QStringLiteral("NotChangeTrxMode"),
                                        QStringLiteral("Don't change Trx mode"), false);
        auto* group = new QGroupBox(QStringLiteral("Setup mode for Digital"));
        group->setObjectName(QStringLiteral("SetupModeForDigitalGroupBox"));
        auto* g = new QVBoxLayout(group);
        FBoxes.Group = group;
        FBoxes.DigitalModesAsSSB = Check(g, TKeyPlace::View, step, sec, QStringLiteral("DigitalModesAsSSB"),
                                         QStringLiteral("When digital modes -> set trx to SSB"), true);
        // Each pair is read in this order, so the second key of a pair wins.
        FBoxes.SSBChangeFromBMinDig = Check(g, TKeyPlace::View, step, sec, QStringLiteral("SSBChangeFromBMinDig"),
                                            QStringLiteral("Change SSB-U/L from BandMap in Digital modes"), false);
        FBoxes.SSBinDigAsUSB = Check(g, TKeyPlace::View, step, sec, QStringLiteral("SSBinDigAsUSB"),
                                     QStringLiteral("SSB in Digital modes always USB"), true);
        FBoxes.DigChangeFromBM = Check(g, TKeyPlace::View, step, sec, QStringLiteral("DigChangeFromBM"),
                                       QStringLiteral("Change DIG-U/L from BandMap in Digital modes"), false);
        FBoxes.DigAlwaysDIG_U = Check(g, TKeyPlace::View, step, sec, QStringLiteral("DigAlwaysDIG_U"),
                                      QStringLiteral("Digital modes always DIG_U"), true);
        column->addWidget(group);
        // Has to follow the creation of all six boxes and the group, because the connections copy
        // the pointers as they are now.
        ConnectDigitalModeBoxes(FBoxes);
        QFormLayout* offsetForm = Group(column, QStringLiteral("Offset"));
        Spin(offsetForm, TKeyPlace::View, step, sec, QStringLiteral("DigitalOffset"), QStringLiteral("Digital Offset"), -3000, 3000, 0);
        auto* speedForm = new QFormLayout;
        column->addLayout(speedForm);
        // Written at once (not at OK), so it is not a binding of the pass.
        FSpeed = new QSpinBox;
        FSpeed->setObjectName(QStringLiteral("WaterfallSpeedSpinEdit"));
        FSpeed->setRange(1, 7);
        speedForm->addRow(QStringLiteral("Waterfall speed:"), FSpeed);
        // The two boxes below go to the engine's own file at a step of their own, so the base
        // Store opens and saves that file only then.
        auto* mmvari = new QGroupBox(QStringLiteral("MMVari"));
        auto* mm = new QVBoxLayout(mmvari);
        Check(mm, TKeyPlace::MMVari, TSetupStoreStep::MMVariFile, QStringLiteral("MMVARI"), QStringLiteral("bCOMFSK"),
              QStringLiteral("FSK via COM"), false);
        Check(mm, TKeyPlace::MMVari, TSetupStoreStep::MMVariFile, QStringLiteral("MMVARI"), QStringLiteral("bCOMFSKINV"),
              QStringLiteral("COM FSK invert"), false);
        column->addWidget(mmvari);
        column->addStretch();
        QObject::connect(FEngine, &QComboBox::currentIndexChanged, FEngine, [this] { ShowSDCPort(); });
    }

    // Loads the bindings, then repairs what depends on several controls at once: the opposite
    // pairs, the greyed boxes and the port field. The waterfall speed is read by hand because it
    // has no binding.
    void Load(TSetupContext& context) override
    {
        TKeyedPage::Load(context);
        FSpeed->setValue(context.ViewIni().ReadInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), 7));
        // Each pair ends with the key read last and its partner opposite.
        FBoxes.SSBChangeFromBMinDig->setChecked(!FBoxes.SSBinDigAsUSB->isChecked());
        // Needed when a file holds 0 for both keys of a pair: on a fresh page neither box changes,
        // so no toggled signal fires and both would stay unticked. Here the second key, 0, leaves
        // its box unticked and ticks the partner.
        FBoxes.DigChangeFromBM->setChecked(!FBoxes.DigAlwaysDIG_U->isChecked());
        // Called directly, since the signals that would trigger it fire only when a box really
        // changes during the load.
        ApplyDigitalModeEnabling(FBoxes);
        ShowSDCPort();
    }

    // Makes the speed take effect without OK, so cancelling the dialog doesn't take it back. The
    // context is kept by pointer and must outlive the connection. Call this once per page, because
    // each further call adds another write for the same change.
    void AttachImmediate(TSetupContext& context) override
    {
        TSetupContext* ctx = &context;
        QObject::connect(FSpeed, &QSpinBox::valueChanged, FSpeed, [ctx](int speed) {
            ctx->ViewIni().WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("WaterfallSpeed"), speed);
            // The hook is optional: the value is written first and then passed on if a handler has
            // been set.
            if (ServicePagesHooks().WaterfallSpeedChanged)
                ServicePagesHooks().WaterfallSpeedChanged(speed);
        });
    }

private:
    // Shows the port only for item 3 of the engine box, "SDC" (MMVari is 0, MMTTY 1, Fldigi 2).
    // Adding an engine before it would require a change of this number.
    void ShowSDCPort()
    {
        const bool sdc = FEngine->currentIndex() == 3;
        FSDCPort->setVisible(sdc);
        if (FSDCLabel)
            FSDCLabel->setVisible(sdc);
    }

    QComboBox* FEngine = nullptr;
    QSpinBox* FSDCPort = nullptr;
    QWidget* FSDCLabel = nullptr;
    QSpinBox* FSpeed = nullptr;
    // The boxes that depend on each other, filled by Create and shared with the free functions
    // that link and enable them.
    TDigitalModeBoxes FBoxes{};
};

}  // namespace

// One set of hooks for the whole program, created at the first call. It is returned by reference,
// so a handler assigned by one caller is seen by the pages.
TServicePagesHooks& ServicePagesHooks()
{
    static TServicePagesHooks hooks;
    return hooks;
}

// Registers a factory for each sheet name. No page is made here; every call of a factory returns a
// new page that the caller owns.
void RegisterServiceSetupPages()
{
    RegisterSetupPage(QStringLiteral("eQSLTabSheet"), [] { return std::make_unique<TServicePage>(); });
    RegisterSetupPage(QStringLiteral("CallbookTabSheet"), [] { return std::make_unique<TCallbookPage>(); });
    RegisterSetupPage(QStringLiteral("QSLStatusTabSheet"), [] { return std::make_unique<TQSLStatusPage>(); });
    RegisterSetupPage(QStringLiteral("BroadcastDataTabSheet"), [] { return std::make_unique<TBroadcastPage>(); });
    RegisterSetupPage(QStringLiteral("LogCATTabSheet"), [] { return std::make_unique<TLogCATPage>(); });
    RegisterSetupPage(QStringLiteral("DigitalSetupTabSheet"), [] { return std::make_unique<TDigitalPage>(); });
}

// Built once from the rows marked as protected, nine in all, each as "Section/Key", such as
// "QRZCOM/KEY". The reference stays valid for the life of the program.
const QStringList& ProtectedServiceKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const TServiceKeyRow& r : kServiceTexts)
            if (r.Protected)
                k << QString::fromLatin1(r.Section) + QLatin1Char('/') + QString::fromLatin1(r.Key);
        return k;
    }();
    return keys;
}

// All keys that move with the QSL-service file: the twenty text fields first, then the eight tick
// boxes. A row added to either table appears here by itself.
const QStringList& ServiceKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const TServiceKeyRow& r : kServiceTexts)
            k << QString::fromLatin1(r.Section) + QLatin1Char('/') + QString::fromLatin1(r.Key);
        for (const TServiceBoolRow& r : kServiceBools)
            k << QString::fromLatin1(r.Section) + QLatin1Char('/') + QString::fromLatin1(r.Key);
        return k;
    }();
    return keys;
}

// The starting order of the four internet callbooks, and the fallback for a stored list that
// doesn't have four entries.
QStringList DefaultInetQueue()
{
    return {QStringLiteral("QRZ.COM"), QStringLiteral("QRZ.RU"), QStringLiteral("HamQTH"), QStringLiteral("eQSL")};
}

QStringList InetQueueShown(const QStringList& stored)
{
    // Only the length is checked. Three stored entries give the default order, while four are
    // shown as they are, whatever their text.
    return stored.size() == 4 ? stored : DefaultInetQueue();
}

// Swaps an entry with its neighbour and returns its new row; when the move is impossible it
// returns `row` unchanged, which callers take as "nothing happened". For four entries, row 0 with
// -1 returns 0 and row 3 with +1 returns 3, while row 1 with +1 swaps the two and returns 2.
int MoveListEntry(QStringList& list, int row, int delta)
{
    const int target = row + delta;
    if (row < 0 || row >= list.size() || target < 0 || target >= list.size())
        return row;
    list.swapItemsAt(row, target);
    return target;
}

// Splits at the commas without trimming and lets the broadcast server's own allow-list class judge
// the parts, so the page marks what that class rejects.
QStringList InvalidAllowedHosts(const QString& text)
{
    return TBroadcastAllowList(text.split(QLatin1Char(','))).Invalid();
}

// Sets which boxes can be used, without changing any tick. All the pointers in `b` must be set.
void ApplyDigitalModeEnabling(const TDigitalModeBoxes& b)
{
    const bool free = !b.NotChangeTrxMode->isChecked();
    b.Group->setEnabled(free);
    // A disabled group disables its children too, so their own states needn't be touched. They are
    // worked out again when the group comes back, as the same box triggers this function.
    if (!free)
        return;
    // One pair is usable at a time: ticked, the two SSB boxes are open and the two DIG boxes are
    // grey; unticked, the reverse.
    const bool ssb = b.DigitalModesAsSSB->isChecked();
    b.SSBChangeFromBMinDig->setEnabled(ssb);
    b.SSBinDigAsUSB->setEnabled(ssb);
    b.DigChangeFromBM->setEnabled(!ssb);
    b.DigAlwaysDIG_U->setEnabled(!ssb);
}

// Keeps the boxes of each pair opposite and refreshes the enabling when one of the two governing
// boxes changes. Call it once per set of boxes.
void ConnectDigitalModeBoxes(const TDigitalModeBoxes& b)
{
    // The two connections don't loop, because toggled fires only on a real change. Ticking `one`
    // unticks `other`, whose signal asks `one` to be ticked; it already is, so the chain stops.
    // Unticking a box ticks its partner in the same way.
    const auto pair = [](QCheckBox* one, QCheckBox* other) {
        QObject::connect(one, &QCheckBox::toggled, other, [other](bool on) { other->setChecked(!on); });
        QObject::connect(other, &QCheckBox::toggled, one, [one](bool on) { one->setChecked(!on); });
    };
    pair(b.SSBChangeFromBMinDig, b.SSBinDigAsUSB);
    pair(b.DigChangeFromBM, b.DigAlwaysDIG_U);
    // The lambda holds its own copy of the struct of pointers, so the caller's struct needn't live
    // on, but the boxes must.
    for (QCheckBox* box : {b.NotChangeTrxMode, b.DigitalModesAsSSB})
        QObject::connect(box, &QCheckBox::toggled, box, [b] { ApplyDigitalModeEnabling(b); });
}

// The baud rate is stored as an index into this list, so new rates may only be added at the end;
// an insertion would change the speed that existing settings select.
const QStringList& LogCATBaudRates()
{
    static const QStringList rates = {QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),
                                      QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                                      QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),
                                      QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                                      QStringLiteral("115200")};
    return rates;
}
