/*
 * TPanel is a plain QWidget under its own type name.
 */
#pragma once
#include <QWidget>
class TPanel : public QWidget {
};
