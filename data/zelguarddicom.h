#pragma once
// The DICOM guard's table: the refusals it keeps (see zelguardtable.h), each
// with the corpus file that shows what GDCM does without it. The checks
// themselves are zelDicomGuardPasses and zelDicomPixelDataShort (zelvolumeguard.h).
#include "data/zelguardtable.h"

#include <vector>

namespace TVX {

const std::vector<zelGuardRule> &zelDicomGuardRules();

} // namespace TVX
