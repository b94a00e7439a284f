#include "data/zelitkfactories.h"

namespace TVX {
void registerItkFactories()
{
}
} // namespace TVX
