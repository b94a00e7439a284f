#pragma once
// Namespaces shared by every folder: the framework lives in TVX, the application
// shell and the update service in BRELLIK_NAMESPACE.
#define BRELLIK_NAMESPACE Brellik
