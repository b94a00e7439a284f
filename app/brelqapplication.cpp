/*
 * Registers by name the container and pair types the program keeps in variants, and builds the
 * application object around that step. The constructor does this before an event loop runs, then
 * ties the closing of the last window to quit.
 */
#include "app/brelqapplication.h"

#include <QDataStream>

namespace BRELLIK_NAMESPACE {

template <typename T>
static void registerStreamable(const char *name)
{
    qRegisterMetaType<T>(name);
    // With stream operators a QVariant holding T can pass through QDataStream, which QSettings
    // relies on for types without a text form of their own.
    qRegisterMetaTypeStreamOperators<T>(name);
}

void registerMetaTypes()
{
    registerStreamable<QStringList>("QStringList");
    registerStreamable<QPairStrStrDef>("QPairStrStrDef");
    registerStreamable<QVectorPairStrStrDef>("QVectorPairStrStrDef");
    registerStreamable<QVector<int>>("QVector<int>");
    registerStreamable<QVector<QString>>("QVector<QString>");
    registerStreamable<QVector<QByteArray>>("QVector<QByteArray>");
    registerStreamable<QVector<QPoint>>("QVector<QPoint>");
    registerStreamable<QVector<QPointF>>("QVector<QPointF>");
    registerStreamable<QPolygonF>("QPolygonF");
    registerStreamable<QPairPolygonFDef>("QPairPolygonFDef");
    // QPersistentModelIndex has no QDataStream operators, so registerStreamable would not compile
    // here.
    qRegisterMetaType<QList<QPersistentModelIndex>>("QList<QPersistentModelIndex>");
    registerStreamable<QMap<QString, QString>>("QMap<QString, QString>");
    registerStreamable<QMap<int, QString>>("QMap<int, QString>");
    registerStreamable<QPairStrByteDef>("QPairStrByteDef");
    registerStreamable<QVectorPairStrByteDef>("QVectorPairStrByteDef");
}

BrelQApplication::BrelQApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    registerMetaTypes();
    connect(this, &QGuiApplication::lastWindowClosed, this, &QCoreApplication::quit);
}

BrelQApplication::~BrelQApplication() = default;

} // namespace BRELLIK_NAMESPACE
