#pragma once
// Mesa's GL driver is unloaded when the X connection closes, before the leak
// checker runs; its leaks then show as "unknown module" frames that no
// suppression can match. Called after the first render, this keeps every loaded
// driver mapped until the process ends.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace qvtest {

inline void keepGlDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace qvtest
