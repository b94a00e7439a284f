#pragma once
#include "platform/qvglobal.h"

#include <QApplication>
#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QVector>

typedef QPair<QString, QString> QPairStrStrDef;
typedef QVector<QPairStrStrDef> QVectorPairStrStrDef;
typedef QPair<QPolygonF, QPolygonF> QPairPolygonFDef;
typedef QPair<QString, QByteArray> QPairStrByteDef;
typedef QVector<QPairStrByteDef> QVectorPairStrByteDef;

namespace BRELLIK_NAMESPACE {

// The application object: registers the program's meta types (with their data-stream
// operators) so settings and queued signals can carry them.
class BrelQApplication : public QApplication
{
    Q_OBJECT
public:
    BrelQApplication(int &argc, char **argv);
    ~BrelQApplication() override;
};

// Registers the meta types; called by the constructor, safe to call again.
void registerMetaTypes();

} // namespace BRELLIK_NAMESPACE
