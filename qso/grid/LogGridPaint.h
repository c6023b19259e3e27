#pragma once
// Cell painting of the QSO grids: the country flags of flags.dll, the grid
// look settings (view file, section "GridForm"), the row colour rule
// (GetLogGridCellParams) and the delegate that paints FlagNumer, QSL flags,
// the call cell's confirmation bands, PrintQueue and "PIC".
#include "log/dataset/ZrDataSet.h"
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <vector>

class TZrIniFile;
class TLogTableModel;

// The flag file: 108-byte records of 18 x 12 pixels at 4 bits (rows bottom
// up, high nibble left, the 16-colour palette), stored last to first. Each
// flag is decoded once, when first asked for.
class TFlagImages {
public:
    static constexpr int RecordSize = 108, Width = 18, Height = 12;
    void SetData(QByteArray bytes);
    // Reads the file; a missing or unreadable file leaves no flags and gives
    // the message line to show (empty when read).
    QString LoadFile(const QString& path);
    int Count() const { return int(FData.size() / RecordSize); }
    // Flag n (1-based); outside 1..Count flag 1; a null image without flags.
    const QImage& Flag(int n) const;
    static QImage Decode(const char* record);

private:
    QByteArray FData;
    mutable std::vector<QImage> FCache;
};
TFlagImages& FlagImages();
// Loads flags.dll of the program folder once; the missing file is one line
// in the messages window when the desktop's flag set is missing too (the
// flag column then shows no flags).
void LoadFlagsFile(const QString& programFolder);

// Program-wide look of the QSO grids.
struct TGridLookSettings {
    QColor SelectQSOColor{255, 0, 0}, RColor{0xA6, 0xCA, 0xF0}, SColor{0, 0x80, 0}, RSColor{0xC0, 0xDC, 0xC0},
        SQSLRequestColor{0, 255, 0}, NColor{0xC0, 0xC0, 0xC0};
    QColor R_LoTW_Color{255, 255, 255}, R_eQSL_Color{255, 255, 255}, R_Clublog_Color{255, 255, 255}, R_Hamlog_Color{255, 255, 255};
    bool Zebra = false, QSLColor = false, QSLPicture = false, OnlyPaperQSLColor = false;
    bool UseColorLoTW = false, UseColoreQSL = false, UseColorClublog = false, UseColorHamlog = false;
    QColor ZebraColor{0xE9, 0xF3, 0xFE};
};
TGridLookSettings& GridLookSettings();
void ReadGridLookSettings(const TZrIniFile& viewIni);
void WriteGridLookColors(TZrIniFile& viewIni);

// The columns of a QSO data set the painter reads, resolved once per layout.
struct TLogCellFields {
    int Call = -1, BandADIF = -1, Mode = -1, SelectField = -1, Color = -1, PrintQueue = -1, QSLR = -1, QSLS = -1, QSLRequest = -1,
        LoTWR = -1, eQSLR = -1, ClublogR = -1, HamlogR = -1, FlagNumer = -1, Photo = -1, Country = -1;
    std::vector<int> ReceivedFlags, SentFlags;
    void Resolve(const TZrDataSet& dataSet);
};

// What a previous-QSO grid greys out (empty for the log grid).
struct TCellGreyOut {
    QString Call, Band, Mode;
};

// The row background: grid colour for no row; silver for the greyed
// QSOs; the selection colour; zebra (even record numbers); the QSO's
// colour, else the column's; then the QSL-state colours.
QColor GetLogGridCellParams(const TZrDataSet& dataSet, const TLogCellFields& fields, const TZrRecord* row, int64_t recNo,
                            const QColor& gridColor, const QColor& columnColor, const TCellGreyOut& greyOut = {});
// Two modes are the same by group with the DXCC mode setting, else by name.
bool IsSameMode(const QString& recordMode, const QString& mode);

// The confirmation bands of a call cell, top first.
std::vector<QColor> CallCellBands(const TZrRecord& row, const TLogCellFields& fields);

// The key translation mode of a grid cell's field (Call, Mode, Operator,
// Via, Country, P150C, Prefix 0; WWLoc 3; IOTA 1; State, MyState 2); -1 for
// other fields.
int GridFieldKeyMode(const QString& fieldName);

// The delegate of the QSO grids over a TGridColumnModel on a TLogTableModel.
class TLogGridDelegate : public QStyledItemDelegate {
public:
    TLogGridDelegate(TLogTableModel& model, QObject* parent = nullptr);
    // After the grid's fields changed (opened, layout rebuilt).
    void ResolveFields();
    TCellGreyOut GreyOut;
    // In-place pick lists by field name (an editable list as the editor).
    QHash<QString, QStringList> PickLists;
    // Pictures of the sent (0) and received (1) QSL flags.
    QPixmap QSLPictures[2];
    // Lines under each row and right of each column, in the grid's line
    // colour; the selection painted also while the grid has no focus.
    bool RowLines = true;
    bool ColumnLines = true;
    bool AlwaysShowSelection = true;
    // The characters the editors of Freq and Freq_Rx accept (a pattern;
    // empty: any).
    QString FloatFieldPattern;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The editor of a call-like field gets the call-sign key translation.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QColor GridLineColor(const QStyleOptionViewItem& option) const;
    TLogTableModel& FModel;
    TLogCellFields FFields;
    // The grid line colour last asked of a style, by style, widget and palette.
    mutable struct {
        QPointer<const QStyle> Style;
        const QWidget* Widget = nullptr;
        qint64 Palette = 0;
        QColor Color;
    } FLineColor;
};
