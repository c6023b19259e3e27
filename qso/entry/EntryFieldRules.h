#pragma once
// The QSO entry window's field-line rules as plain functions: the default
// layout, the report keys, field navigation, line and frame geometry, the
// duplicate-binding warnings and the field's last value in the log. The
// log field identifiers it treats specially are in Utils/db/LogFieldIds.h.
#include "Utils/db/LogFieldIds.h"
#include <QRect>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TZrConnection;

constexpr int MaxLineEditCount = 10;
// "LineEditCount" as stored, held to 1..10.
int ClampLineEditCount(int stored);
// The field names of line `line` (1 to 9) when nothing is stored; empty
// names past the ninth line.
std::pair<QString, QString> DefaultLineFieldNames(int line);

// Up or Down on a report (only while "Change RST by UP/DOWN keys" is
// checked): 59 -> 59+10 ... 59+50, 58 -> 59; 59+10 -> 59, 51 stays 51 going
// down. A report whose second character is no digit stays as it is.
QString ChangeReportByKey(const QString& report, bool up);

// One entry of the tab-order list as navigation sees it.
struct TNavEntry {
    bool Visible = true;
    bool TabStop = true;
};
// The entry focus moves to: from `current` (-1 when the focused control is
// not in the list: the last entry going forward, the first going back),
// one step at a time with wrapping, the first visible entry with tab stop;
// -1 when none is found before the start is reached again.
int NextNavIndex(const std::vector<TNavEntry>& list, int current, bool forward);

// The heights of the lines (`FramesPanelResize`).
struct TFieldLinesGeometry {
    int LineHeight = 0;       // lines 1 and up
    int CallLineHeight = 0;   // line 0
    int LabelPanelHeight = 0; // the call-label panel
    int FontSize = 0;         // with "Auto Font Height" only, else 0
};
TFieldLinesGeometry FieldLinesGeometry(int panelClientHeight, int lineCount, bool autoFontHeight, bool bigCallField,
                                       int callLabelHeight, int pixelsPerInch);

// Where a frame's parts go (`DoResize`); an empty rectangle is not shown.
struct TFrameGeometry {
    QRect Edit1, Edit2, Button, Label1, Label2;
};
TFrameGeometry CallFrameGeometry(int width, int height, bool secondVisible);
TFrameGeometry EditFrameGeometry(int width, int height, int label1Width, int label2Width, int label1Height,
                                 int label2Height, bool secondVisible);

// "QSO Entry:\r\nField <name> is dupe!" once for each repeated occurrence
// of a field among `fieldNames` (the edits of lines 1 and up).
QStringList DuplicateFieldWarnings(const QStringList& fieldNames);

// The newest non-empty value of `fieldName` among the QSOs of `call` in
// `logTable` (by date and time); empty when there is none.
QString FieldLastValue(TZrConnection& connection, const QString& logTable, const QString& fieldName,
                       const QString& call);
