#pragma once

namespace TVX {
// Registers the program's ITK image and mesh IO factories, in its own fixed order.
// Called once at start-up, before any image is read or written.
void registerItkFactories();

} // namespace TVX
