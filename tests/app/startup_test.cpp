#include "testsupport.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>

TEST(Startup, NumericLocaleIsCAfterApplicationSetUp)
{
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char buf[16];
    snprintf(buf, sizeof buf, "%g", 0.5);
    EXPECT_STREQ(buf, "0.5");
}

TEST(Startup, SettingsLiveInTheThrowAwayConfigFolder)
{
    QSettings s;
    EXPECT_EQ(s.fileName(), qvtest::settingsFilePath());
    EXPECT_FALSE(s.value("ApplicationSettings/ShowSplash", true).toBool());
    EXPECT_EQ(QCoreApplication::organizationName(), "BRELLIK");
    EXPECT_EQ(QCoreApplication::applicationName(), "Quorvane Viewer");
}
