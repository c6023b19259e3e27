#pragma once
// Kavro3's wiring of the worked/confirmed and statistics windows: their
// classes for CreateAndShowForm and view save, the current call's start and
// stop, the radio's band and mode, the rebuild after a log switch or the
// settings dialog, the frames' logs, the worked/confirmed hint of the
// cluster and decodes windows, and the colours, QSO list and grid search
// the windows reach through StatisticHooks.
class TMainForm;
void InstallStatisticsLink(TMainForm& mainForm);
