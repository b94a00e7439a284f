/*
 * Checks the state that application set-up leaves in the process: locale, names, settings
 * location, icon, style, attributes and registered meta types. The tests do no set-up of their
 * own, so the application object must exist and be configured before they run. The meta type test
 * looks each type up by name at run time and sends a sample value through a data stream with the
 * id it finds.
 */
#include "testsupport.h"

#include "app/brelqapplication.h"
#include "app/startup.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIcon>
#include <QMetaType>
#include <QSettings>
#include <QStyle>
#include <QSurfaceFormat>

#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>
#include <functional>

TEST(Startup, NumericLocaleIsCAfterApplicationSetUp)
{
    // The test runs under LANG=C.UTF-8 LC_NUMERIC=C.UTF-8, which the application object applies.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char buf[16];
    // printf takes its decimal separator from LC_NUMERIC, so a locale with a decimal comma would
    // give 0,5 here and break numbers written as text.
    snprintf(buf, sizeof buf, "%g", 0.5);
    EXPECT_STREQ(buf, "0.5");
}

TEST(Startup, ProcessNamesVersionIconStyleAndFormat)
{
    QSettings s;
    EXPECT_EQ(s.fileName(), qvtest::settingsFilePath());
    // The settings file must lie under the test's configuration directory, which keeps the stored
    // values apart from the user's own.
    EXPECT_TRUE(s.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/"));
    // The fallback passed is true, so a false result proves that the setting is really stored as
    // off.
    EXPECT_FALSE(s.value("ApplicationSettings/ShowSplash", true).toBool());
    EXPECT_EQ(QCoreApplication::organizationName(), "BRELLIK");
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_EQ(QCoreApplication::applicationName(), "Quorvane Viewer");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.1106");
    EXPECT_EQ(releaseDate(), "2019-11-06");
    EXPECT_EQ(QApplication::style()->objectName().toLower(), "fusion");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // value(0) yields an invalid size when the icon has none, so the comparison fails instead of
    // indexing an empty list.
    EXPECT_EQ(QApplication::windowIcon().availableSizes().value(0), QSize(512, 512));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DisableWindowContextHelpButton));
    // Qt's own default is -1, so 0 shows that the sample count was set explicitly.
    EXPECT_EQ(QSurfaceFormat::defaultFormat().samples(), 0);
    EXPECT_EQ(QSurfaceFormat::defaultFormat().profile(), QSurfaceFormat::CoreProfile);
    EXPECT_NE(qobject_cast<BRELLIK_NAMESPACE::BrelQApplication *>(qApp), nullptr);
}

namespace {
// Hides the value's type behind a function of the meta type id, so that one table can hold checks
// for unrelated types. The result is true only if saving, loading and comparing all succeed.
template <typename T>
std::function<bool(int)> roundTrip(const T &value)
{
    // Captured by copy, because the table passes temporaries that are gone when the check runs.
    return [value](int id) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // Saving fails for an unregistered id and for a type without stream operators, which
            // is how the non-streamable row gets its false.
            if (!QMetaType::save(out, id, &value))
                return false;
        }
        T back{};
        QDataStream in(bytes);
        return QMetaType::load(in, id, &back) && back == value;
    };
}
} // namespace

TEST(Startup, MetaTypesRegisteredWithStreamOperators)
{
    const QPolygonF poly(QVector<QPointF>{QPointF(1, 2), QPointF(3.5, -4)});
    const struct
    {
        const char *name;
        // The id the compiler's type resolves to. It must equal the id found by name, so an alias
        // such as QPairStrStrDef has to lead to the same type.
        int expectedId;
        std::function<bool(int)> roundTrip;
        // False where registration without streaming is expected, as for the list of persistent
        // model indexes, whose elements have no stream operators.
        bool streamable;
    } cases[] = {
        {"QStringList", qMetaTypeId<QStringList>(), roundTrip(QStringList{"a", "b"}), true},
        {"QPairStrStrDef", qMetaTypeId<QPairStrStrDef>(), roundTrip(QPairStrStrDef("k", "v")), true},
        {"QVectorPairStrStrDef", qMetaTypeId<QVectorPairStrStrDef>(),
         roundTrip(QVectorPairStrStrDef{{"a", "b"}, {"c", "d"}}), true},
        {"QVector<int>", qMetaTypeId<QVector<int>>(), roundTrip(QVector<int>{1, -2, 3}), true},
        {"QVector<QString>", qMetaTypeId<QVector<QString>>(), roundTrip(QVector<QString>{"x"}), true},
        {"QVector<QByteArray>", qMetaTypeId<QVector<QByteArray>>(), roundTrip(QVector<QByteArray>{"\x01\x02"}), true},
        {"QVector<QPoint>", qMetaTypeId<QVector<QPoint>>(), roundTrip(QVector<QPoint>{{1, 2}, {-3, 4}}), true},
        {"QVector<QPointF>", qMetaTypeId<QVector<QPointF>>(), roundTrip(QVector<QPointF>{{0.5, 2}}), true},
        {"QPolygonF", qMetaTypeId<QPolygonF>(), roundTrip(poly), true},
        {"QPairPolygonFDef", qMetaTypeId<QPairPolygonFDef>(), roundTrip(QPairPolygonFDef(poly, QPolygonF())), true},
        {"QList<QPersistentModelIndex>", qMetaTypeId<QList<QPersistentModelIndex>>(),
         roundTrip(QList<QPersistentModelIndex>()), false},
        {"QMap<QString, QString>", qMetaTypeId<QMap<QString, QString>>(),
         roundTrip(QMap<QString, QString>{{"a", "1"}}), true},
        {"QMap<int, QString>", qMetaTypeId<QMap<int, QString>>(), roundTrip(QMap<int, QString>{{7, "s"}}), true},
        {"QPairStrByteDef", qMetaTypeId<QPairStrByteDef>(), roundTrip(QPairStrByteDef("n", "\x00\xff")), true},
        {"QVectorPairStrByteDef", qMetaTypeId<QVectorPairStrByteDef>(),
         roundTrip(QVectorPairStrByteDef{{"n", "b"}}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives QMetaType::UnknownType, which is 0, for a name that is not registered; a
        // streamable row then fails both expectations.
        const int id = QMetaType::type(c.name);
        EXPECT_EQ(id, c.expectedId);
        EXPECT_EQ(c.roundTrip(id), c.streamable);
    }
}
