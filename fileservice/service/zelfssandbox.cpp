#include "fileservice/service/zelfssandbox.h"

#include <cerrno>
#include <seccomp.h>
#include <sys/socket.h>

namespace TVX {

bool zelFsRestrictSystemCalls()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    // A refused exec is an ordinary failure: system() reports the shell as not run.
    bool ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(execve), 0) == 0
        && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(execveat), 0) == 0;
    // Unix sockets stay (the worker answers on one); every other family is refused.
    ok = ok
        && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 1,
                            SCMP_A0(SCMP_CMP_NE, AF_UNIX)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace TVX
