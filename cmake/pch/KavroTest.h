#pragma once
// Precompiled headers of a test program that sets none of its own: the
// libraries' common Qt headers and what most tests include besides.
#include "KavroQt.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
