#include "update/brelcheckforupdate.h"

namespace BRELLIK_NAMESPACE {

BrelCheckForUpdate::BrelCheckForUpdate(const QUrl &updaterUrl, QWidget *parent)
    : QWidget(parent), m_updaterUrl(updaterUrl)
{
    hide();
}

void BrelCheckForUpdate::start() {}

} // namespace BRELLIK_NAMESPACE
