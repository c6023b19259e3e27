#include "app/window/TermSignal.h"
#include <gtest/gtest.h>
#include <QDialog>
#include <QTimer>
#include <QWidget>

TEST(TermSignal, ModalDialogsAreRejectedBeforeTheMainWindowCloses)
{
    QWidget mainWindow;
    mainWindow.show();
    QDialog outer(&mainWindow), inner(&outer);
    int innerResult = -1;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, [&] { CloseProgramOrdinarily(&mainWindow); });
        innerResult = inner.exec();
    });
    const int outerResult = outer.exec();
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_FALSE(mainWindow.isVisible());
}
