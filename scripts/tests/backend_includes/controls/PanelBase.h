/*
 * TPanelBase adds nothing to QFrame, so classes derived from it are widgets.
 */
#pragma once
#include <QFrame>
class TPanelBase : public QFrame {
};
