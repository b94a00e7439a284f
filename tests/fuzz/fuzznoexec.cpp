// The fuzz executables' answer to GDCM's outside-decoder command (see nooutsidedecoder.h).
#include "nooutsidedecoder.h"

extern "C" int system(const char *command) { return qvtest::answerSystem(command); }
