/*
 * Checks the text forms of colours, fonts and object properties, and a few helpers that work on
 * live objects. Most tests write a value as text, read text back and compare, with malformed input
 * mixed in to pin down what is kept, what is reset and what raises. The property tests go through
 * the Qt meta-object of a probe class, looking each property up by name before reading or writing
 * it. Several checks build on the state left by the ones before them, so their order within a test
 * matters.
 */
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/settings/Utils_Props.h"
#include "Utils/core/Utils_String.h"
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QSpinBox>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
QString Q(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

// Carries properties of many kinds so that the text conversion can be tried on each. Lines is a
// string list, a kind the conversion does not support. The MEMBER properties are read and written
// by Qt directly in the fields below, while Options goes through its getter and setter.
class TPropProbe : public QObject {
    Q_OBJECT
public:
    enum TMode { mdNone, mdFirst, mdSecond };
    // Registers the enumerator names with the meta-object; without them "mdSecond" could not be
    // found from the value, nor the value from the name.
    Q_ENUM(TMode)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(qlonglong Big MEMBER Big)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(TMode Mode MEMBER Mode)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Single MEMBER Single)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QFont Font MEMBER Font)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QColor Colour MEMBER Colour)
    Q_PROPERTY(uint Mask MEMBER Mask)
    Q_PROPERTY(qulonglong Wide MEMBER Wide)

    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions o) { Options = o; }

    // The initial values matter for the second probe in the test: they differ from the values
    // written to it, so a write that does nothing is noticed.
    int Count = 0;
    qlonglong Big = 0;
    QChar Letter;
    TMode Mode = mdNone;
    TOptions Options;
    double Ratio = 0;
    float Single = 0;
    QString Caption;
    QFont Font;
    QStringList Lines;
    bool Flag = false;
    QColor Colour;
    uint Mask = 0;
    qulonglong Wide = 0;
};

TEST(Color, TextForms)
{
    EXPECT_EQ(ColorToString(clRed), Q("clRed"));
    EXPECT_EQ(ColorToString(clBtnFace), Q("clBtnFace"));
    // A TColor holds blue in the high byte and red in the low one, so red 0, green 80 and blue FF
    // read as FF8000. For the same reason the decimal text "255" below is pure red.
    EXPECT_EQ(ColorToString(RGBToColor(0, 0x80, 0xFF)), Q("$00FF8000"));
    TColor c = 0;
    EXPECT_TRUE(TryStringToColor(Q("clbtnface"), c));
    EXPECT_EQ(c, clBtnFace);
    EXPECT_TRUE(TryStringToColor(Q("$00FF8000"), c));
    EXPECT_EQ(c, RGBToColor(0, 0x80, 0xFF));
    // System colours have FF in the top byte and an index below it; the number is accepted as well
    // as the name.
    EXPECT_TRUE(TryStringToColor(Q("$FF000005"), c));
    EXPECT_EQ(c, clWindow);
    EXPECT_EQ(ColorToString(clNone), Q("clNone"));
    EXPECT_TRUE(TryStringToColor(Q("255"), c));
    EXPECT_EQ(c, clRed);
    EXPECT_FALSE(TryStringToColor(Q("reddish"), c));
    // Nine hexadecimal digits do not fit in 32 bits, and this function raises where
    // TryStringToColor would return false.
    EXPECT_THROW(StringToColor(Q("$1FFFFFFFF")), EConvertError);
    EXPECT_EQ(ColorToQColor(RGBToColor(1, 2, 3)), QColor(1, 2, 3));

    // QColor forms: system colours by their usual appearance.
    QColor q;
    EXPECT_TRUE(TryStringToColor(Q("clBtnFace"), q));
    EXPECT_EQ(q, QColor(0xF0, 0xF0, 0xF0));
    // A QColor carries no name, so the system name has to be found again from the colour value.
    EXPECT_EQ(ColorToString(q), Q("clBtnFace"));
    EXPECT_EQ(ColorToString(QColor(0x12, 0x34, 0x56)), Q("$00563412"));
    // clNone converts successfully, but to an invalid QColor; success alone does not mean there is
    // a colour to paint with.
    EXPECT_TRUE(TryStringToColor(Q("clNone"), q));
    EXPECT_FALSE(q.isValid());
    EXPECT_EQ(ColorToString(QColor()), Q("clNone"));
    EXPECT_FALSE(TryStringToColor(Q("$FF0000FF"), q));  // no such system colour
}

TEST(Font, TextRoundTripAndSingleNotification)
{
    TFont font;
    // The fields are name, size, style letters, pitch, colour and charset, in that order; a plain
    // style leaves its field empty.
    EXPECT_EQ(FontToText(font), Q("MS Sans Serif,8,,0,clWindowText,1"));
    int changes = 0;
    font.OnChange = [&] { ++changes; };
    // A semicolon separates as well as a comma, spaces around the number are dropped and the style
    // letters may be lower case. All six fields change here, yet the handler runs once.
    TextToFont(Q("DejaVu Sans; 11 ,bi,2,clRed,204"), font);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(font.Name(), Q("DejaVu Sans"));
    EXPECT_EQ(font.Size(), 11);
    EXPECT_EQ(font.Style(), TFontStyle::fsBold | TFontStyle::fsItalic);
    EXPECT_EQ(font.Pitch(), TFontPitch::fpFixed);
    EXPECT_EQ(font.Color(), clRed);
    EXPECT_EQ(font.Charset(), 204);
    EXPECT_EQ(FontToText(font), Q("DejaVu Sans,11,BI,2,clRed,204"));

    // Fields that are not numbers and missing trailing fields keep the values.
    TextToFont(Q("Courier,x,su"), font);
    EXPECT_EQ(font.Size(), 11);
    // The style field replaces the whole set: the bold and italic from the first call are gone.
    EXPECT_EQ(font.Style(), TFontStyle::fsUnderline | TFontStyle::fsStrikeOut);
    EXPECT_EQ(font.Color(), clRed);
    EXPECT_EQ(changes, 2);

    // An unreadable colour raises after the fields before it were applied.
    EXPECT_THROW(TextToFont(Q("Arial,9,,0,notacolour,1"), font), EConvertError);
    EXPECT_EQ(font.Name(), Q("Arial"));
    EXPECT_EQ(font.Size(), 9);
    // The charset follows the colour in the text, so the failing call never reached it and 204
    // remains.
    EXPECT_EQ(font.Charset(), 204);
    // A call that raises part way still notifies once.
    EXPECT_EQ(changes, 3);

    // The QFont form: colour beside the font, what was read before a bad
    // field kept.
    QFont qf(Q("DejaVu Sans"), 9);
    QColor colour(Qt::black);
    EXPECT_EQ(FontToText(qf, colour), Q("DejaVu Sans,9,,0,clBlack,1"));
    TextToFont(Q("DejaVu Sans Mono,12,U,2,clBlue,0"), qf, &colour);
    EXPECT_EQ(qf.family(), Q("DejaVu Sans Mono"));
    EXPECT_EQ(qf.pointSize(), 12);
    EXPECT_TRUE(qf.underline());
    EXPECT_TRUE(qf.fixedPitch());
    EXPECT_EQ(colour, QColor(0, 0, 255));
    EXPECT_THROW(TextToFont(Q("DejaVu Sans,10,,0,bad"), qf, &colour), EConvertError);
    EXPECT_EQ(qf.pointSize(), 10);
    // The pitch field 0 stands before the bad colour, so it was applied and cleared the fixed
    // pitch set earlier.
    EXPECT_FALSE(qf.fixedPitch());

    // Letters are taken in any case and order, and an unknown one such as x is skipped.
    EXPECT_EQ(TextToFontStyle(Q("xSub")), TFontStyle::fsStrikeOut | TFontStyle::fsUnderline | TFontStyle::fsBold);
    EXPECT_GT(GetTextWidthForFont(font, Q("W1AW W1AW")), GetTextWidthForFont(font, Q("W1AW")));
}

TEST(Props, TextByKindRoundTrip)
{
    TPropProbe probe;
    probe.Count = -42;
    probe.Big = 9000000000LL;
    probe.Letter = QLatin1Char('Q');
    probe.Mode = TPropProbe::mdSecond;
    probe.Options = TPropProbe::TOptions(TPropProbe::opA) | TPropProbe::opC;
    probe.Ratio = 0.1;
    probe.Single = 1.1f;
    probe.Caption = Q("Cluster");
    probe.Flag = true;
    probe.Colour = QColor(0, 0x80, 0xFF);
    probe.Font = QFont(Q("DejaVu Sans"), 10);
    probe.Font.setBold(true);

    struct Case {
        const char* name;
        const char* text;
    };
    // The texts show several rules: 9000000000 needs more than 32 bits, a float prints as the
    // short "1.1" instead of its widened double digits, and a colour is its TColor number,
    // 0xFF8000 = 16744448.
    const Case expected[] = {{"Count", "-42"}, {"Big", "9000000000"}, {"Letter", "Q"}, {"Mode", "mdSecond"},
                             {"Options", "[opA,opC]"}, {"Ratio", "0.1"}, {"Single", "1.1"}, {"Caption", "Cluster"},
                             {"Flag", "True"}, {"Colour", "16744448"}};
    for (const Case& c : expected) {
        QString text;
        ASSERT_TRUE(GetPropertyText(&probe, GetPropInfoByName(&probe, Q(c.name)), text)) << c.name;
        EXPECT_EQ(text, Q(c.text)) << c.name;
    }
    QString fontText;
    ASSERT_TRUE(GetPropertyText(&probe, GetPropInfoByName(&probe, Q("Font")), fontText));
    EXPECT_TRUE(fontText.startsWith(Q("DejaVu Sans,10,B,"))) << fontText.toStdString();

    EXPECT_FALSE(GetPropInfoByName(&probe, Q("count")).isValid());  // exact name only
    EXPECT_FALSE(PropertyKindSupported(GetPropInfoByName(&probe, Q("Lines"))));

    TPropProbe back;
    // The result tells whether the kind of property can be written, not whether the text was
    // understood: unreadable text for a supported kind also returns true.
    auto set = [&](const char* name, const char* text) { return SetPropertyText(&back, GetPropInfoByName(&back, Q(name)), Q(text)); };
    EXPECT_TRUE(set("Count", "17"));
    EXPECT_EQ(back.Count, 17);
    // Unreadable text sets an integer to 0, whereas the enumeration and the floating-point number
    // below keep their previous value.
    EXPECT_TRUE(set("Count", "x"));
    EXPECT_EQ(back.Count, 0);
    EXPECT_TRUE(set("Big", "-9000000000"));
    EXPECT_EQ(back.Big, -9000000000LL);
    EXPECT_TRUE(set("Mode", "MDFIRST"));
    EXPECT_EQ(back.Mode, TPropProbe::mdFirst);
    EXPECT_TRUE(set("Mode", "mdUnknown"));
    EXPECT_EQ(back.Mode, TPropProbe::mdFirst);
    // Spaces after a comma are allowed and the unknown opZ is dropped, leaving opB and opC, 2 | 4
    // = 6.
    EXPECT_TRUE(set("Options", "[opB, opC,opZ]"));
    EXPECT_EQ(back.Options, TPropProbe::TOptions(TPropProbe::opB) | TPropProbe::opC);
    EXPECT_TRUE(set("Ratio", "-2.5"));
    EXPECT_DOUBLE_EQ(back.Ratio, -2.5);
    EXPECT_TRUE(set("Ratio", "abc"));
    EXPECT_DOUBLE_EQ(back.Ratio, -2.5);
    EXPECT_TRUE(set("Letter", "Zed"));
    EXPECT_EQ(back.Letter, QLatin1Char('Z'));
    EXPECT_TRUE(SetPropertyText(&back, GetPropInfoByName(&back, Q("Font")), fontText));
    EXPECT_EQ(back.Font.family(), Q("DejaVu Sans"));
    EXPECT_TRUE(back.Font.bold());
    EXPECT_FALSE(set("Lines", "a"));
    EXPECT_TRUE(set("Flag", "TRUE"));
    EXPECT_TRUE(back.Flag);
    EXPECT_TRUE(set("Flag", "1"));  // not a name of the enumeration: unchanged
    EXPECT_TRUE(back.Flag);
    EXPECT_TRUE(set("Colour", "255"));
    EXPECT_EQ(back.Colour, QColor(255, 0, 0));

    // Unsigned values beyond the signed range survive their text.
    probe.Mask = 0xFFFFFFF0u;
    probe.Wide = 0xFFFFFFFFFFFFFFF0ull;
    for (const char* name : {"Mask", "Wide"}) {
        QString text;
        ASSERT_TRUE(GetPropertyText(&probe, GetPropInfoByName(&probe, Q(name)), text));
        EXPECT_TRUE(SetPropertyText(&back, GetPropInfoByName(&back, Q(name)), text));
    }
    EXPECT_EQ(back.Mask, 0xFFFFFFF0u);
    EXPECT_EQ(back.Wide, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_TRUE(set("Mask", "-1"));  // out of range: 0, as for any unreadable integer
    EXPECT_EQ(back.Mask, 0u);
}

TEST(Props, StoreAndRestoreComponents)
{
    QWidget form;
    form.setObjectName(Q("MainForm"));
    auto* spin = new QSpinBox(&form);
    spin->setObjectName(Q("BandSpin"));
    spin->setRange(0, 100);
    spin->setValue(40);
    form.setMaximumWidth(900);

    // Names have the form object.property, and the form itself can be addressed by its own object
    // name. An object or property that does not exist must be passed over without disturbing the
    // other entries.
    const QStringList names = {"BandSpin.value", "MainForm.maximumWidth", "Missing.value", "BandSpin.nothing", "BandSpin.prefix"};
    StoreComponentsProps(&form, names);
    spin->setValue(5);
    form.setMaximumWidth(300);
    spin->setPrefix(Q("x"));
    RestoreComponentsProps(&form, names);
    EXPECT_EQ(spin->value(), 40);
    EXPECT_EQ(form.maximumWidth(), 900);
    EXPECT_EQ(spin->prefix(), Q("x"));  // strings are not kept by this pair
}

TEST(Props, CheckedItemsAndObjectFree)
{
    QListWidget list;
    for (const char* text : {"CW", "SSB", "O'Brien"}) {
        auto* item = new QListWidgetItem(Q(text), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    list.item(1)->setCheckState(Qt::Unchecked);
    // The flag asks for quoted items, and a quote inside an item is doubled, as an SQL literal
    // needs. The unchecked SSB is left out.
    EXPECT_EQ(GetCheckedItemsTextA(&list, Q(","), true), Q("'CW','O''Brien'"));
    EXPECT_EQ(GetCheckedItemsTextA(&list, Q(";"), false), Q("CW;O'Brien"));

    QObject* held = new QWidget;
    QObject* other = new QObject;
    QObject* variable = held;
    try {
        // Free takes the object and the variable expected to hold it, and raises when the two
        // differ. The message names the class in the variable first, then that of the object.
        TObjectHelper::Free(other, variable);
        FAIL() << "no assertion";
    } catch (const EZrException& e) {
        EXPECT_EQ(e.Message(), Q("Error TObjectHelper.Free! QWidget <> QObject"));
    }
    EXPECT_EQ(variable, held);  // nothing freed
    QObject* empty = nullptr;
    EXPECT_THROW(TObjectHelper::Free(other, empty), EZrException);
    // held and variable point to one object, so it is freed once and held must not be used
    // afterwards. The object in other survived both refused calls and is deleted by the test
    // itself.
    TObjectHelper::Free(held, variable);
    EXPECT_EQ(variable, nullptr);
    delete other;

    // A class outside QObject has no meta-object to give its name; the virtual destructor makes it
    // polymorphic, so its type can be found at run time.
    struct TPlain {
        virtual ~TPlain() = default;
    };
    TPlain* plain = new TPlain;
    TPlain* wrong = nullptr;
    try {
        TObjectHelper::Free(plain, wrong);
        FAIL() << "no assertion";
    } catch (const EZrException& e) {
        EXPECT_TRUE(e.Message().startsWith(Q("Error TObjectHelper.Free! nil <> "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(Q("TPlain"))) << e.Message().toStdString();
    }
    TObjectHelper::Free(plain, plain);
    EXPECT_EQ(plain, nullptr);
}

#include "FontPropsTest.moc"
