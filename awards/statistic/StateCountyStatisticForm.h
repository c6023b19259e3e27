#pragma once
// Topics: the state and county statistic (is the QSO entry call's state or
// county still needed, and on the radio's band?) and the viewer of the
// primary and secondary areas of a country.
#include "StatisticToolForm.h"
#include <QColor>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QTableWidget;

// What a label shows.
struct TAreaLabel {
    bool Visible = true;
    QString Text;
    QColor Colour = Qt::black;
    bool Bold = false;
};
// The state ("State:") or county ("County:") label: `listed` whether the
// list of the kind has rows (and a country is chosen); `workedAtAll` and
// `workedOnBand` what the log holds.
TAreaLabel AreaLabel(const QString& caption, bool listed, bool workedAtAll, bool workedOnBand, const QString& band);
// Whether the current log holds a QSO of the country and state (and the
// county when given), on the band when it is given; the values bound.
bool AreaWorked(const QString& country, const QString& state, const QString& county, const QString& band);

class TStateCountyStatisticForm : public TStatisticToolForm {
    Q_OBJECT
public:
    explicit TStateCountyStatisticForm(QWidget* owner = nullptr);
    ~TStateCountyStatisticForm() override;

    QGroupBox *CountryGroupBox = nullptr, *StateGroupBox = nullptr, *CountyGroupBox = nullptr, *StatisticGroupBox = nullptr;
    QListWidget* CountryListBox = nullptr;
    QTableWidget *StateGrid = nullptr, *CountyGrid = nullptr;
    QLabel *StateLabel = nullptr, *CountyLabel = nullptr;

    // Selects the QSO entry call's country and its state and county rows.
    Q_INVOKABLE void ShowStatistic();
    // Evaluates both labels again.
    void RecalcStatistic();
    void SelectCountry(const QString& countryName);
    QString MainPrefix() const;  // of the chosen country

protected:
    void FirstShown() override { FillCountries(); }

private:
    void FillCountries();
    void LoadStates();
    void StateMoved();
    void CountyMoved();
    static void Apply(QLabel* label, const TAreaLabel& value);
};

TStateCountyStatisticForm* StateCountyStatisticForm();

// The viewer "Primary and secondary areas" (modal); it starts on the
// country it was closed with (AreasForm/Country of the main settings).
class TAreasForm : public QDialog {
    Q_OBJECT
public:
    explicit TAreasForm(QWidget* owner = nullptr);
    QComboBox* CountryComboBox = nullptr;
    QTableWidget *PrimaryAreasGrid = nullptr, *SecondaryAreasGrid = nullptr;
    void CountryChanged();
    void PrimaryMoved();

protected:
    void done(int result) override;
};

// A reference query's rows into a table widget: every column, titled by
// field name (the titles given where a name is listed in `titles`).
void FillAreaGrid(QTableWidget* grid, const QString& sql, const QVariantMap& params, const QStringList& onlyColumns = {},
                  const QStringList& titles = {});
