#pragma once
// The refusals a reader's guard keeps, one table per format. A crash, an
// abort, a hang or a huge allocation inside a library is the file service's
// worker to contain; a check stays only where, without it, the library returns
// a wrong image as a success or reads or writes outside its buffers. Each row
// names the committed corpus file (tests/fuzz/corpus/...) that shows it.
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TVX {

struct zelGuardRule
{
    const char *id;     // stable name, "format.what", e.g. "dicom.native-pixel-data-short"
    const char *reason; // the start of the reason the guard gives when the rule refuses
    const char *corpus; // the corpus file it refuses, relative to tests/fuzz/corpus
    const char *keeps;  // what the library does with that file without the rule
};

// True unless the rule is named in QV_GUARD_OFF (comma-separated ids, or "all"):
// the sanitizer fuzz build reads a corpus file with a rule switched off to show
// what the rule protects. Other builds never read the variable.
inline bool zelGuardRuleOn(const char *id)
{
#ifdef QV_GUARD_SWITCHES
    const char *off = std::getenv("QV_GUARD_OFF");
    if (!off || !*off)
        return true;
    if (std::strcmp(off, "all") == 0)
        return false;
    const std::size_t n = std::strlen(id);
    for (const char *p = off; (p = std::strstr(p, id)) != nullptr; p += n) {
        const bool starts = p == off || p[-1] == ',';
        const bool ends = p[n] == '\0' || p[n] == ',';
        if (starts && ends)
            return false;
    }
    return true;
#else
    (void)id;
    return true;
#endif
}

} // namespace TVX
