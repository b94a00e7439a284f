#pragma once
// Stand-in for the software-update window: hidden, and it never reaches the network.
#include "platform/qvglobal.h"

#include <QUrl>
#include <QWidget>

namespace BRELLIK_NAMESPACE {

class BrelCheckForUpdate : public QWidget
{
    Q_OBJECT
public:
    explicit BrelCheckForUpdate(const QUrl &updaterUrl, QWidget *parent = nullptr);
    QUrl updaterUrl() const { return m_updaterUrl; }

public slots:
    void start();

private:
    QUrl m_updaterUrl;
};

} // namespace BRELLIK_NAMESPACE
