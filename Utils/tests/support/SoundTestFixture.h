#pragma once
#include "TestSoundServer.h"
#include <gtest/gtest.h>

// A suite on the private sound server: it starts with the suite's process,
// before any Qt Multimedia call of the suite, and every test fails (never
// skips) when it does not run.
class TSoundServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TTestSoundServer::Instance(); }
    void SetUp() override
    {
        ASSERT_TRUE(TTestSoundServer::Instance().Started()) << TTestSoundServer::Instance().Error().toStdString();
    }
    static TTestSoundServer& Server() { return TTestSoundServer::Instance(); }
};
