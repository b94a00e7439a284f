#pragma once
// Tests and the fuzz targets call the readers in their own process, where GDCM
// starts its outside JPEG decoder (/usr/bin/pvrg-jpeg, through system()) on every
// frame its own decoder refuses; that decoder spins and corrupts its heap on damaged
// tables. The program's reads run in the file service's workers, which start no
// program; these processes answer that command as a run that failed, as a worker's
// refused exec does, and pass every other command to the C library.
#include <dlfcn.h>

#include <string>

namespace qvtest {

inline int answerSystem(const char *command)
{
    if (command) {
        std::string program(command);
        program = program.substr(0, program.find_first_of(" \t"));
        program = program.substr(program.find_last_of('/') + 1);
        if (program == "pvrg-jpeg" || program == "gdcmjpeg")
            return 127 << 8; // as the shell reports a program it could not start
    }
    using System = int (*)(const char *);
    static const System next = reinterpret_cast<System>(dlsym(RTLD_NEXT, "system"));
    return next ? next(command) : -1;
}

} // namespace qvtest
