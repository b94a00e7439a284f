/*
 * Clears the global flag ITK objects consult before printing a warning.
 */
#include "data/zellibrarywarnings.h"

#include <itkObject.h>

namespace TVX {
void silenceItkWarnings()
{
    itk::Object::GlobalWarningDisplayOff();
}
} // namespace TVX
