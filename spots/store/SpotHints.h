#pragma once
// The call hint of a spot (grids and telnet lines) and what it reads of the
// reference database.
#include <QString>
#include <cstdint>

class QPoint;
class QWidget;

// Country of the call today, clubs, users, IOTA, comment, time, spotter and
// kilohertz (one decimal, thousands grouped).
void ShowSpotCallHint(QWidget* owner, const QPoint& screenPoint, int placement, const QString& call,
                      const QString& iota, const QString& info, const QString& time, const QString& spotter,
                      uint64_t freqHz, bool lotw, bool eqsl, bool hamlog);
// IOTA + ":" + its description.
QString IOTAHintText(const QString& iota);
// The call's LoTW, eQSL and Hamlog use (all false without the database).
void SpotCallUserFlags(const QString& call, bool& lotw, bool& eqsl, bool& hamlog);
