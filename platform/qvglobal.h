#pragma once
// Namespaces shared by every folder: the framework lives in TVX, the application
// shell and the update service in BRELLIK_NAMESPACE.
#define BRELLIK_NAMESPACE Brellik

// The maker's web server: organisation domain, updater address and Help links.
#define QV_MAKER_HOST "www.brellik.example"
// The framework author's web site, linked from the About box.
#define QV_FRAMEWORK_AUTHOR_HOST "www.tvx-framework.example"
